#include "icon_engine.h"

#include <QIconEngine>
#include <QPainter>
#include <functional>

namespace mirrow::app {
namespace {

// How a disabled icon shows: the same drawing, faded.
constexpr qreal kDisabledOpacity = 0.38;

class DrawnIconEngine final : public QIconEngine {
public:
    // Draws the icon into a transparent square of `pixels` device pixels.
    using Draw = std::function<void(QPainter &painter, const QSize &pixels)>;

    explicit DrawnIconEngine(Draw draw) : m_draw(std::move(draw)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already (QIcon::pixmap asks for the logical size times `scale`).
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize pixels = size;
        const bool disabled = mode == QIcon::Disabled;
        if (m_drawn.isNull() || m_drawn.size() != pixels || m_drawnDisabled != disabled) {
            // One drawing, for the size last asked; a button paints its icon at one size.
            QPixmap drawn(pixels);
            drawn.fill(Qt::transparent);
            if (!pixels.isEmpty()) {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                if (disabled)
                    painter.setOpacity(kDisabledOpacity);
                m_draw(painter, pixels);
            }
            m_drawn = drawn;
            m_drawnDisabled = disabled;
        }
        QPixmap result = m_drawn;
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }
    QString key() const override { return QStringLiteral("mirrow-drawn"); }

private:
    Draw m_draw;
    QPixmap m_drawn;
    bool m_drawnDisabled = false;
};

}  // namespace

QIcon glyphIcon(IconGlyph glyph, const QColor &colour)
{
    return QIcon(new DrawnIconEngine([glyph, colour](QPainter &painter, const QSize &pixels) {
        const int side = std::min(pixels.width(), pixels.height());
        paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), glyph, side, colour);
    }));
}

QIcon glyphIcon(char32_t icon, const QColor &colour) { return glyphIcon(iconGlyph(icon), colour); }

QIcon pictureIcon(const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    return QIcon(new DrawnIconEngine([picture](QPainter &painter, const QSize &pixels) {
        const QSize fitted = picture.size().scaled(pixels, Qt::KeepAspectRatio);
        const QRect target(QPoint((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2), fitted);
        painter.drawPixmap(target, picture, picture.rect());
    }));
}

}  // namespace mirrow::app
