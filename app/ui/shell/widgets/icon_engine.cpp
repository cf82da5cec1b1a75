/*
 * Builds icons from painting callbacks that hold their own copies of the glyph, colour or picture
 * and fit them to the pixel size they are handed.
 */
#include "icon_engine.h"

#include <QPainter>
#include <algorithm>

#include "core/pictures/picture_icon.h"

namespace mirrow::app {

QIcon glyphIcon(IconGlyph glyph, const QColor &colour)
{
    return drawnIcon([glyph, colour](QPainter &painter, const QSize &pixels) {
        const int side = std::min(pixels.width(), pixels.height());
        paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), glyph, side, colour);
    });
}

QIcon glyphIcon(char32_t icon, const QColor &colour) { return glyphIcon(iconGlyph(icon), colour); }

QIcon pictureIcon(const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    return drawnIcon([picture](QPainter &painter, const QSize &pixels) {
        // A 100x50 picture painted at 32x32 is fitted to 32x16 and starts at y = 8, leaving equal
        // bands above and below.
        const QSize fitted = picture.size().scaled(pixels, Qt::KeepAspectRatio);
        const QRect target(QPoint((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2), fitted);
        painter.drawPixmap(target, picture, picture.rect());
    });
}

}  // namespace mirrow::app
