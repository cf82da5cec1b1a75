#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPainter>
#include <QSize>

#include <functional>

namespace mirrow::app {

// Draws an icon into a transparent square of `pixels` device pixels.
using IconDrawing = std::function<void(QPainter &painter, const QSize &pixels)>;

// An icon drawn at the size it is painted at: it keeps the one drawing last asked for (a button paints its
// icon at one size), draws a disabled one faded, and puts nothing in Qt's pixmap cache, so its memory goes
// with the button. A null drawing gives a null icon.
QIcon drawnIcon(IconDrawing draw);

// A picture kept as its file's bytes (an SVG, a PNG) and decoded at the size it is asked for: the icon holds
// the few kilobytes of the file and the one drawing last asked for, not a large raster made up front for
// every size it may be shown at. Empty bytes give a null icon; bytes of no picture draw nothing.
QIcon encodedPictureIcon(const QByteArray &encoded);

}  // namespace mirrow::app
