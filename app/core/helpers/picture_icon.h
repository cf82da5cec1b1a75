#pragma once

#include <QByteArray>
#include <QIcon>

namespace mirrow::app {

// A picture kept as its file's bytes (an SVG, a PNG) and decoded at the size it is asked for: the icon holds
// the few kilobytes of the file and the one drawing last asked for, not a large raster made up front for
// every size it may be shown at, and puts nothing in Qt's pixmap cache. Empty bytes give a null icon;
// bytes of no picture draw nothing.
QIcon encodedPictureIcon(const QByteArray &encoded);

}  // namespace mirrow::app
