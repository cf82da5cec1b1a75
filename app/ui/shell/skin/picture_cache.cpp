#include "picture_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirrow::app::assets {
namespace {

// The first bytes of every picture file; the last one counts the layout's versions.
constexpr char kPictureMagic[8] = {'M', 'R', 'W', 'P', 'I', 'C', 'T', 2};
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
    quint32 pixelOffset;
    quint64 checksum;
};
static_assert(sizeof(PictureHeader) == 40);

// The pixels start at a multiple of this from the file's start, so a mapped picture's rows are aligned as
// the raster engine's vector code expects.
constexpr qint64 kPixelAlignment = 64;

qint64 pixelOffsetOf(const QByteArray &keyText)
{
    const qint64 end = qint64(sizeof(PictureHeader)) + keyText.size();
    return (end + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
}

// A whole file mapped read-only, unmapped with the object.
class MappedFile {
public:
    // None when the file is missing, not a plain file, or not exactly `bytes` long.
    static std::optional<MappedFile> open(const QString &path, qint64 bytes)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat info {};
        void *base = MAP_FAILED;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == bytes && bytes > 0)
            base = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (base == MAP_FAILED)
            return std::nullopt;
        return MappedFile(static_cast<uchar *>(base), size_t(bytes));
    }
    MappedFile(MappedFile &&other) noexcept : m_base(std::exchange(other.m_base, nullptr)), m_size(other.m_size) {}
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    MappedFile &operator=(MappedFile &&) = delete;
    ~MappedFile()
    {
        if (m_base)
            ::munmap(m_base, m_size);
    }
    const uchar *bytes() const { return m_base; }

private:
    MappedFile(uchar *base, size_t size) : m_base(base), m_size(size) {}
    uchar *m_base;
    size_t m_size;
};

// Catches a damaged file (cut, overwritten, a bit flipped), not a forged one: the folder is the user's own.
// Four independent lanes of 64-bit words keep it at memory speed, several times zlib's CRC.
quint64 checksumOf(const uchar *pixels, qint64 bytes)
{
    constexpr quint64 kPrime = 0x100000001b3ULL;
    constexpr int kLanes = 4;
    quint64 lanes[kLanes] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                             0x082efa98ec4e6c89ULL};
    const qint64 words = bytes / qint64(sizeof(quint64));
    qint64 i = 0;
    for (; i + kLanes <= words; i += kLanes)
        for (int lane = 0; lane < kLanes; ++lane) {
            quint64 word;
            std::memcpy(&word, pixels + (i + lane) * qint64(sizeof word), sizeof word);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
        }
    quint64 sum = quint64(bytes);
    for (; i < words; ++i) {
        quint64 word;
        std::memcpy(&word, pixels + i * qint64(sizeof word), sizeof word);
        sum = (sum ^ word) * kPrime;
    }
    for (qint64 at = words * qint64(sizeof(quint64)); at < bytes; ++at)
        sum = (sum ^ pixels[at]) * kPrime;
    for (const quint64 lane : lanes)
        sum = (sum ^ lane ^ (lane >> 29)) * kPrime;
    return sum;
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
    // The hash only tells an asset from an earlier build's one at the same path; nobody forges the user's own
    // cache, so the pixels' checksum serves, at a tenth of the cost of a cryptographic hash.
    const quint64 sum = checksumOf(reinterpret_cast<const uchar *>(assetBytes.constData()), assetBytes.size());
    return {assetPath, QByteArray(reinterpret_cast<const char *>(&sum), sizeof sum), pixels, devicePixelRatio, cover};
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

namespace {

// Makes `path` and the folders above it that are missing, each open to its owner only; folders that are
// there already keep their modes.
bool makeOwnFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeOwnFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(clean).isDir());
}

}  // namespace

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
    // The size of a sound file follows from the key alone: any other size is cut short or not ours, and what
    // is mapped is capped by it.
    const qint64 pixelOffset = pixelOffsetOf(keyText);
    const qint64 fileBytes = pixelOffset + pixelBytes;
    std::optional<MappedFile> mapped = MappedFile::open(fileOf(key), fileBytes);
    if (!mapped)
        return {};

    PictureHeader header;
    std::memcpy(&header, mapped->bytes(), sizeof header);
    const uchar *pixels = mapped->bytes() + pixelOffset;
    if (std::memcmp(header.magic, kPictureMagic, sizeof kPictureMagic) != 0 ||
        header.width != quint32(key.pixels.width()) || header.height != quint32(key.pixels.height()) ||
        header.bytesPerLine != quint32(key.pixels.width() * kBytesPerPixel) ||
        header.format != quint32(kPictureFormat) || header.keyBytes != quint32(keyText.size()) ||
        header.pixelOffset != quint32(pixelOffset) ||
        std::memcmp(mapped->bytes() + sizeof header, keyText.constData(), size_t(keyText.size())) != 0 ||
        checksumOf(pixels, pixelBytes) != header.checksum)
        return {};
    // The picture reads the file's pages in place (they are the system's file cache already): no copy, no
    // fresh memory to clear. It is never written to; a change would copy it first. A file is only ever
    // replaced whole (a new file renamed over it), so the mapped one keeps its pages. The mapping goes with
    // the last copy of the picture.
    auto *owner = new MappedFile(std::move(*mapped));
    return QImage(pixels, key.pixels.width(), key.pixels.height(), key.pixels.width() * kBytesPerPixel,
                  kPictureFormat, [](void *info) { delete static_cast<MappedFile *>(info); }, owner);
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
    header.pixelOffset = quint32(pixelOffsetOf(keyText));
    header.checksum = checksumOf(picture.constBits(), pixelBytes);

    const qint64 padding = header.pixelOffset - qint64(sizeof header) - keyText.size();
    if (!makeOwnFolder(m_folder))
        return false;
    QSaveFile file(fileOf(key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The user's own, like the rest of what the app keeps.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool written =
        file.write(reinterpret_cast<const char *>(&header), sizeof header) == qint64(sizeof header) &&
        file.write(keyText) == keyText.size() && file.write(QByteArray(padding, '\0')) == padding &&
        file.write(reinterpret_cast<const char *>(picture.constBits()), pixelBytes) == pixelBytes;
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace mirrow::app::assets
