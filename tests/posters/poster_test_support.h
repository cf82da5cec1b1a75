#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <cstring>

#include <zbar.h>

#include "platform/folder_paths.h"
#include "platform/platform_registry.h"
#include "ui/posters/poster_image.h"

namespace mirrow::test {

// What the QR code in a picture says, read back by a scanner; empty when none is found.
inline QString decodeQrIn(const QImage &picture)
{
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

// The platform's folders with a Pictures folder of the test's own (or none), the others in a scratch folder.
class PosterFolders final : public platform::FolderPaths {
public:
    explicit PosterFolders(QString pictures) : m_pictures(std::move(pictures)) {}
    QString applicationSupport() const override { return m_scratch.path(); }
    QString documents() const override { return m_scratch.path(); }
    QString temporary() const override { return m_scratch.path(); }
    QString pictures() const override { return m_pictures; }

private:
    QTemporaryDir m_scratch;
    QString m_pictures;
};

// The share's save dialog and file manager, answering from the test: the path the user "chooses" and
// what the file manager was asked to show.
struct ScriptedShareDesktop {
    QString answer;
    QString proposed;
    QString shownFolder;
    bool showWorks = true;

    app::PosterShareDesktop desktop()
    {
        app::PosterShareDesktop d;
        d.choosePath = [this](QWidget *, const QString &suggested) {
            proposed = suggested;
            return answer;
        };
        d.showFolder = [this](const QString &folder) {
            shownFolder = folder;
            return showWorks;
        };
        return d;
    }
};

}  // namespace mirrow::test
