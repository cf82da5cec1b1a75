/*
 * Draws an icon from encoded picture bytes, decoded at the pixel size asked for. QIcon calls the
 * engine; paint() and pixmap() both go through scaledPixmap(), which decodes by decodedAt() when
 * the size or the disabled look changes and otherwise hands out the kept drawing.
 */
#include "picture_icon.h"

#include <QBuffer>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <utility>

namespace mirrow::app {
namespace {

// How a disabled icon shows: the same drawing, faded.
constexpr qreal kDisabledPictureOpacity = 0.38;

QImage decodedAt(const QByteArray &encoded, const QSize &pixels)
{
    QByteArray bytes = encoded;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    const QSize natural = reader.size();
    // Fits the picture into the box with its proportions: 100x50 asked at 40x40 is decoded at
    // 40x20. Without a known size it is stretched to the box.
    reader.setScaledSize(natural.isValid() ? natural.scaled(pixels, Qt::KeepAspectRatio) : pixels);
    return reader.read();
}

class EncodedPictureEngine final : public QIconEngine {
public:
    explicit EncodedPictureEngine(QByteArray encoded) : m_encoded(std::move(encoded)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 20x20 rectangle on a screen of ratio 2 is drawn at 40x40 pixels, so it stays sharp.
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
        const bool disabled = mode == QIcon::Disabled;
        if (m_drawn.isNull() || m_drawn.size() != size || m_drawnDisabled != disabled) {
            QPixmap drawn(size);
            drawn.fill(Qt::transparent);
            const QImage image = size.isEmpty() ? QImage() : decodedAt(m_encoded, size);
            // A failed decode leaves the pixmap transparent, and it is kept too, so the bytes are
            // not decoded again at the same size.
            if (!image.isNull()) {
                QPainter painter(&drawn);
                if (disabled)
                    painter.setOpacity(kDisabledPictureOpacity);
                // Centres the picture: 40x20 in 40x40 starts at y = 10.
                painter.drawImage(QPoint((size.width() - image.width()) / 2, (size.height() - image.height()) / 2), image);
            }
            m_drawn = drawn;
            m_drawnDisabled = disabled;
        }
        // The ratio goes on a copy, so the kept drawing can serve another ratio at the same pixel
        // size.
        QPixmap result = m_drawn;
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new EncodedPictureEngine(m_encoded); }
    QString key() const override { return QStringLiteral("mirrow-encoded-picture"); }

private:
    QByteArray m_encoded;
    // One drawing, for the size last asked.
    QPixmap m_drawn;
    bool m_drawnDisabled = false;
};

}  // namespace

QIcon encodedPictureIcon(const QByteArray &encoded)
{
    if (encoded.isEmpty())
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new EncodedPictureEngine(encoded));
}

}  // namespace mirrow::app
