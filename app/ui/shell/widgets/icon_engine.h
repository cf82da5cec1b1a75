#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "ui/shell/skin/icon_font.h"

namespace mirrow::app {

// Icons drawn at the size they are painted at. An icon made from a pixmap (QIcon(QPixmap)) is scaled by Qt
// for every other size it is painted at, and each scaled copy goes into Qt's pixmap cache under that
// pixmap's own key, so a button made again (a rebuilt bar, a page visited again) adds another copy every
// time. These draw the glyph or scale the picture for the size asked, keep that one drawing with the icon,
// and put nothing in the cache: their memory goes with the button.
QIcon glyphIcon(char32_t icon, const QColor &colour);
QIcon glyphIcon(IconGlyph glyph, const QColor &colour);
// A picture (drawn for a high-density screen, say) shown at whatever size it is painted at.
QIcon pictureIcon(const QPixmap &picture);

}  // namespace mirrow::app
