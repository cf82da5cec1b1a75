/*
 * Resolves a page's background to one colour and an optional picture, then paints the colour first
 * and the picture, kept in the shared pixmap cache, over it.
 */
#include "page_background.h"

#include <QPainter>
#include <QPixmapCache>

#include "assets.h"

namespace mirrow::app {

PageBackground skinBackgroundDecoration(const Skin &skin, const std::optional<PageBackground> &background)
{
    if (background)
        return *background;
    if (const std::optional<QString> image = skin.pageBackgroundImage())
        return {skin.pageBackgroundColour(), *image};
    return {skin.pageBackgroundColour(), QString()};
}

void paintPageBackground(QPainter &painter, const QRect &rect, const PageBackground &background, const Skin &skin)
{
    // Filled even when a picture follows, so the colour shows if that fails to load.
    painter.fillRect(rect, background.colour.isValid() ? background.colour : skin.pageBackgroundColour());
    if (background.image.isEmpty() || rect.isEmpty())
        return;
    // Part of the key below: an 800x600 rect at ratio 2 ends in "800x600@2", apart from its ratio
    // 1 picture.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A resize repaints often; the picture is drawn once per size.
    const QString key = QStringLiteral("mirrow-bg:%1:%2x%3@%4").arg(background.image).arg(rect.width()).arg(rect.height()).arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = assets::pixmap(background.image, rect.size(), ratio, true);
        // A failed load is not cached, so the next paint tries again.
        if (!picture.isNull())
            QPixmapCache::insert(key, picture);
    }
    if (!picture.isNull())
        painter.drawPixmap(rect.topLeft(), picture);
}

}  // namespace mirrow::app
