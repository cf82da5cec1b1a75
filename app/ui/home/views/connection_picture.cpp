/*
 * Shows nothing while pending, then the asset at the given path or the fallback icon. The setters
 * only store values and schedule a repaint; `paintEvent` picks what to draw from them.
 */
#include "connection_picture.h"

#include <QPainter>

#include "home_icons.h"
#include "ui/shell/skin/assets.h"

namespace mirrow::app {

ConnectionPicture::ConnectionPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connectionPicture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ConnectionPicture::setPending()
{
    m_pending = true;
    // Forgets the old path, so `path` reports none while pending.
    m_path.reset();
    update();
}

void ConnectionPicture::setPath(const std::optional<QString> &assetPath)
{
    m_pending = false;
    m_path = assetPath;
    update();
}

void ConnectionPicture::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void ConnectionPicture::setFallbackColour(const QColor &colour)
{
    m_fallbackColour = colour;
    update();
}

bool ConnectionPicture::showsFallback() const { return !m_pending && !m_path; }

void ConnectionPicture::paintEvent(QPaintEvent *)
{
    if (m_pending)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_path) {
        const QPixmap picture = assets::pixmap(*m_path, size(), devicePixelRatioF());
        if (!picture.isNull()) {
            painter.setOpacity(m_opacity);
            // Logical size, not pixels: a 200 px pixmap at ratio 2 is 100 wide, so in a widget 140
            // wide it starts at x 20.
            const QSizeF shown = picture.deviceIndependentSize();
            const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                             shown.height());
            painter.drawPixmap(box, picture, QRectF(picture.rect()));
            return;
        }
    }
    // Reached without a path and also when the asset gave a null pixmap.
    paintHomeIcon(painter, QRectF(rect()), homeicons::kPower, kFallbackIconSize, m_fallbackColour);
}

}  // namespace mirrow::app
