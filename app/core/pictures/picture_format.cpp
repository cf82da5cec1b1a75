/*
 * Recognises a picture's format from its leading bytes and uses the answer to steer Qt's reader.
 * decodedPicture tries the named format first and falls back to Qt's own detection if that read
 * fails.
 */
#include "picture_format.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace mirrow::app {

QByteArray pictureFormat(const QByteArray &encoded)
{
    // The size is checked first because slicing past the end is not allowed; input that is too
    // short simply does not match.
    const auto startsWith = [&encoded](QByteArrayView magic, qsizetype at = 0) {
        return encoded.size() >= at + magic.size() && QByteArrayView(encoded).sliced(at, magic.size()) == magic;
    };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (startsWith("BM"))
        return QByteArrayLiteral("bmp");
    // RIFF is a general container, so the type at byte 8 must match as well.
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return QByteArrayLiteral("webp");
    // The length is given because a view made from a literal ends at its first zero byte, which
    // here would leave an empty view that matches everything.
    if (startsWith(QByteArrayView("\0\0\1\0", 4)))
        return QByteArrayLiteral("ico");
    // A drawing begins with its root element, perhaps after an XML declaration, a comment or blank space.
    const QByteArrayView head = QByteArrayView(encoded).first(std::min<qsizetype>(encoded.size(), 512)).trimmed();
    if (head.startsWith("<svg") || ((head.startsWith("<?xml") || head.startsWith("<!--")) && head.contains("<svg")))
        return QByteArrayLiteral("svg");
    return {};
}

void readAsPictureFormatOf(QImageReader &reader, const QByteArray &encoded)
{
    const QByteArray format = pictureFormat(encoded);
    if (format.isEmpty())
        return;
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

QImage decodedPicture(const QByteArray &encoded)
{
    QByteArray bytes = encoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    readAsPictureFormatOf(reader, encoded);
    const QImage image = reader.read();
    // Detection still on means the bytes named no format and Qt has already searched for one, so a
    // second attempt would gain nothing.
    if (!image.isNull() || reader.autoDetectImageFormat())
        return image;
    return QImage::fromData(encoded);
}

}  // namespace mirrow::app
