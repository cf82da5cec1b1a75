/*
 * Encodes a text's UTF-8 bytes into a one-bit image and paints that image enlarged. The view
 * encodes once, in its constructor, and fixes its size there, so a paint only scales the kept
 * image. Empty text and a failed encoding both give a null image, which leaves the view with no
 * size.
 */
#include "qr_code_view.h"

#include <QPainter>
#include <memory>

#include <qrencode.h>

namespace mirrow::app {
namespace {

// Modules of white around the code, as scanners expect.
constexpr int kQuietZone = 4;

struct QrCodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

}  // namespace

QImage qrCodeImage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    // Version 0 lets the library pick the smallest that holds the text.
    std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeData(int(bytes.size()),
                                                               reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                               0, QR_ECLEVEL_L));
    if (!code)
        return {};
    const int width = code->width;
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    // The library holds one byte a module, row by row, and its lowest bit is set for black.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                image.setPixel(x + kQuietZone, y + kQuietZone, 1);
    return image;
}

QrCodeView::QrCodeView(const QString &text, int maxSide, QWidget *parent)
    : QWidget(parent), m_text(text), m_code(qrCodeImage(text))
{
    if (!m_code.isNull()) {
        // The division rounds down: 33 modules in 200 pixels get 6 each, a side of 198. A module
        // never gets less than one pixel.
        const int modulePixels = std::max(1, maxSide / m_code.width());
        m_side = modulePixels * m_code.width();
    }
    setFixedSize(m_side, m_side);
}

QSize QrCodeView::sizeHint() const { return {m_side, m_side}; }

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (m_code.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, m_side, m_side), m_code);
}

}  // namespace mirrow::app
