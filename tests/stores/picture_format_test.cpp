// An encoded picture's format is read from its first bytes, so the reader loads only that format's plug-in;
// the picture decodes the same as before, and bytes that are no picture give no format and no picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "core/pictures/picture_format.h"

using namespace mirrow;

namespace {

QByteArray encodedAs(const char *format, QSize size = {7, 5})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(PictureFormat, PicturesQtWritesAreReadWithTheirOwnFormat)
{
    for (const char *format : {"png", "jpeg", "bmp", "ico"}) {
        const QByteArray bytes = encodedAs(format);
        ASSERT_FALSE(bytes.isEmpty()) << format;
        EXPECT_EQ(app::pictureFormat(bytes), QByteArray(format));
        EXPECT_EQ(app::decodedPicture(bytes).size(), QSize(7, 5)) << format;
    }
}

TEST(PictureFormat, TheFirstBytesNameTheFormat)
{
    struct Case {
        QByteArray bytes;
        QByteArray format;
    };
    const Case cases[] = {
        {QByteArrayLiteral("GIF89a\x01\x00\x01\x00"), "gif"},
        {QByteArrayLiteral("GIF87a\x01\x00\x01\x00"), "gif"},
        {QByteArrayLiteral("RIFF\x24\x00\x00\x00WEBPVP8 "), "webp"},
        {QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "svg"},
        {QByteArrayLiteral("  <?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg/>"), "svg"},
        // Not pictures, or too short to tell: the reader is left to ask every plug-in.
        {QByteArrayLiteral("<?xml version=\"1.0\"?><html/>"), ""},
        {QByteArrayLiteral("RIFF\x24\x00\x00\x00WAVEfmt "), ""},
        {QByteArrayLiteral("\x89PN"), ""},
        {QByteArrayLiteral("{\"status\": \"ok\"}"), ""},
        {QByteArray(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app::pictureFormat(c.bytes), c.format) << c.bytes.toStdString();
}

TEST(PictureFormat, BytesThatAreNoPictureGiveNone)
{
    QByteArray broken = encodedAs("png");
    broken.truncate(20);  // the signature and part of the header
    for (const QByteArray &bytes : {broken, QByteArrayLiteral("not a picture"), QByteArray()})
        EXPECT_TRUE(app::decodedPicture(bytes).isNull()) << bytes.size();
}

}  // namespace
