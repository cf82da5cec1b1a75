#include "picture_cache.h"

#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>

namespace mirrow::app::assets {
namespace {

// The first bytes of every picture file; the last one counts the layout's versions.
constexpr char kPictureMagic[8] = {'M', 'R', 'W', 'P', 'I', 'C', 'T', 1};
// Our keys are an asset path and a few numbers; a longer one is not a file of ours.
constexpr quint32 kMaxKeyBytes = 4096;
constexpr auto kPictureFormat = QImage::Format_ARGB32_Premultiplied;
constexpr qint64 kBytesPerPixel = 4;

// Native byte order: the files never leave the machine that wrote them.
struct PictureHeader {
    char magic[8];
    quint32 width;
    quint32 height;
    quint32 bytesPerLine;
    quint32 format;
    quint32 keyBytes;
    quint32 checksum;
};
static_assert(sizeof(PictureHeader) == 32);

quint32 checksumOf(const uchar *pixels, qint64 bytes)
{
    return quint32(crc32_z(0, pixels, size_t(bytes)));
}

qint64 pixelBytesOf(const QSize &pixels)
{
    if (pixels.isEmpty())
        return 0;
    return qint64(pixels.width()) * pixels.height() * kBytesPerPixel;
}

}  // namespace

PictureKey PictureKey::of(const QString &assetPath, const QByteArray &assetBytes, const QSize &pixels,
                          qreal devicePixelRatio, bool cover)
{
    return {assetPath, QCryptographicHash::hash(assetBytes, QCryptographicHash::Sha256), pixels,
            devicePixelRatio, cover};
}

QByteArray PictureKey::slot() const
{
    return assetPath.toUtf8() + '\n' + QByteArray::number(pixels.width()) + 'x' +
           QByteArray::number(pixels.height()) + '\n' + QByteArray::number(devicePixelRatio, 'g', 6) + '\n' +
           (cover ? "cover" : "fit");
}

QByteArray PictureKey::text() const
{
    return slot() + '\n' + contentHash.toHex();
}

PictureCache::PictureCache(QString folder) : m_folder(std::move(folder)) {}

QString PictureCache::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
}

QString PictureCache::fileOf(const PictureKey &key) const
{
    const QByteArray name = QCryptographicHash::hash(key.slot(), QCryptographicHash::Sha256).toHex().left(32);
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".argb");
}

QImage PictureCache::load(const PictureKey &key) const
{
    const qint64 pixelBytes = pixelBytesOf(key.pixels);
    const QByteArray keyText = key.text();
    if (pixelBytes == 0 || pixelBytes > kMaxPixelBytes || keyText.size() > qsizetype(kMaxKeyBytes))
        return {};
    // The size of a sound file follows from the key alone: any other size is cut short or not ours, and the
    // bytes read are capped by it.
    const qint64 fileBytes = qint64(sizeof(PictureHeader)) + keyText.size() + pixelBytes;
    QFile file(fileOf(key));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != fileBytes)
        return {};

    PictureHeader header{};
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.magic, kPictureMagic, sizeof kPictureMagic) != 0 ||
        header.width != quint32(key.pixels.width()) || header.height != quint32(key.pixels.height()) ||
        header.bytesPerLine != quint32(key.pixels.width() * kBytesPerPixel) ||
        header.format != quint32(kPictureFormat) || header.keyBytes != quint32(keyText.size()))
        return {};
    if (file.read(keyText.size()) != keyText)
        return {};

    QImage picture(key.pixels, kPictureFormat);
    if (picture.isNull() || picture.sizeInBytes() != pixelBytes)
        return {};
    if (file.read(reinterpret_cast<char *>(picture.bits()), pixelBytes) != pixelBytes ||
        checksumOf(picture.constBits(), pixelBytes) != header.checksum)
        return {};
    return picture;
}

bool PictureCache::store(const PictureKey &key, const QImage &drawn) const
{
    const qint64 pixelBytes = pixelBytesOf(key.pixels);
    const QByteArray keyText = key.text();
    if (drawn.size() != key.pixels || pixelBytes == 0 || pixelBytes > kMaxPixelBytes ||
        keyText.size() > qsizetype(kMaxKeyBytes))
        return false;
    const QImage picture = drawn.convertToFormat(kPictureFormat);
    if (picture.sizeInBytes() != pixelBytes)
        return false;

    PictureHeader header{};
    std::memcpy(header.magic, kPictureMagic, sizeof kPictureMagic);
    header.width = quint32(picture.width());
    header.height = quint32(picture.height());
    header.bytesPerLine = quint32(picture.bytesPerLine());
    header.format = quint32(kPictureFormat);
    header.keyBytes = quint32(keyText.size());
    header.checksum = checksumOf(picture.constBits(), pixelBytes);

    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(fileOf(key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool written =
        file.write(reinterpret_cast<const char *>(&header), sizeof header) == qint64(sizeof header) &&
        file.write(keyText) == keyText.size() &&
        file.write(reinterpret_cast<const char *>(picture.constBits()), pixelBytes) == pixelBytes;
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace mirrow::app::assets
