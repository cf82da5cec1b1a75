#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstring>

#include <zbar.h>

namespace mirrow::test {

// What the QR code in a picture says, read back by a scanner; empty when none is found. Suites that use it
// link zbar (PkgConfig::ZBAR).
inline QString decodeQrIn(const QImage &picture)
{
    // A white margin around the picture: the scanner needs the code's quiet zone whatever the picture holds.
    QImage page(picture.size() + QSize(40, 40), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(20, 20, picture);
    }
    const int width = page.width();
    const int height = page.height();
    QByteArray pixels(qsizetype(width) * height, '\0');
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * width, page.constScanLine(y), size_t(width));
    using namespace zbar;
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(width), unsigned(height));
    zbar_image_set_data(image, pixels.constData(), unsigned(pixels.size()), nullptr);
    QString text;
    if (zbar_scan_image(scanner, image) > 0)
        if (const zbar_symbol_t *symbol = zbar_image_first_symbol(image))
            text = QString::fromUtf8(zbar_symbol_get_data(symbol));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return text;
}

// What a QR code on screen says; empty when none is found or there is no view.
inline QString decodeQr(QWidget *view) { return view ? decodeQrIn(view->grab().toImage()) : QString(); }

}  // namespace mirrow::test
