/*
 * Builds icons that are drawn on demand at the requested pixel size. Both factories end in one
 * icon engine, which calls the drawing function and keeps its last result; for an encoded picture,
 * that function decodes the bytes anew at the size asked for.
 */
#include "picture_icon.h"
#include "picture_format.h"

#include <QBuffer>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <utility>

namespace mirrow::app {
namespace {

// How a disabled icon shows: the same drawing, faded.
constexpr qreal kDisabledOpacity = 0.38;

// Holds a single drawing, identified by its size and whether it is disabled. Other modes and the
// on/off state share the normal drawing, and alternating between two sizes redraws each time.
class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(IconDrawing draw) : m_draw(std::move(draw)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Scales the logical rectangle to device pixels: 24 by 24 at a ratio of 2 is drawn at 48
        // by 48 and stays sharp.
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
            // A painter cannot start on an empty pixmap, so the drawing function is not called for
            // an empty size.
            if (!size.isEmpty()) {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                if (disabled)
                    painter.setOpacity(kDisabledOpacity);
                m_draw(painter, size);
            }
            m_drawn = drawn;
            m_drawnDisabled = disabled;
        }
        // The ratio is set on a copy, so the kept drawing can serve requests with another ratio.
        QPixmap result = m_drawn;
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // The clone gets the drawing function but starts without a kept pixmap.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }
    QString key() const override { return QStringLiteral("mirrow-drawn"); }

private:
    IconDrawing m_draw;
    QPixmap m_drawn;
    bool m_drawnDisabled = false;
};

QImage decodedAt(const QByteArray &encoded, const QSize &pixels)
{
    QByteArray bytes = encoded;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    readAsPictureFormatOf(reader, encoded);
    // Fits the picture inside the square without distortion: 48 by 24 asked for at 32 by 32 is
    // decoded as 32 by 16. A reader that cannot tell the size is given the full square.
    const QSize natural = reader.size();
    reader.setScaledSize(natural.isValid() ? natural.scaled(pixels, Qt::KeepAspectRatio) : pixels);
    return reader.read();
}

}  // namespace

QIcon drawnIcon(IconDrawing draw)
{
    if (!draw)
        return {};
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

QIcon encodedPictureIcon(const QByteArray &encoded)
{
    if (encoded.isEmpty())
        return {};
    // The bytes are captured by value because the icon may draw long after the caller's array is
    // gone. A picture narrower or lower than the square is centred, so 32 by 16 in 32 by 32 starts
    // at y = 8.
    return drawnIcon([encoded](QPainter &painter, const QSize &pixels) {
        const QImage image = decodedAt(encoded, pixels);
        if (!image.isNull())
            painter.drawImage(QPoint((pixels.width() - image.width()) / 2, (pixels.height() - image.height()) / 2),
                              image);
    });
}

}  // namespace mirrow::app
