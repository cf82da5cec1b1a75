#include "assets.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "core/guarded_scope.h"
#include "core/i18n/country_choice.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/config/remote_config.h"
#include "engine/first_frame.h"
#include "picture_cache.h"
#include "skin.h"

namespace mirrow::app {
namespace {

constexpr auto kSourceMark = "{{source}}";
constexpr auto kLangMark = "{{lang}}";
constexpr auto kThemeMark = "{{theme}}";
constexpr auto kAliasFolder = "assets/images/alias/";
constexpr auto kImageFolder = "assets/images/";
constexpr auto kFlagFolder = "assets/images/flag/";
// The system's flag set (Debian package iso-flags-svg), one SVG per lower-case country code.
constexpr auto kSystemFlagFolder = "/usr/share/iso-flags-svg/country-4x3/";
// The sources every search falls back to, after the install source's own parts.
constexpr const char *kFallbackSources[] = {"mirrow", "vesk"};
// Pictures are small; anything larger is not one of ours.
constexpr qint64 kMaxAssetBytes = 8 * 1024 * 1024;

struct ResolverState {
    QHash<QString, std::optional<QString>> cache;
    assets::Probe probe;
    std::optional<QString> pictureFolder;
};

ResolverState &state()
{
    static ResolverState s;
    return s;
}

bool probe(const QString &assetPath)
{
    if (const assets::Probe &custom = state().probe)
        return custom(assetPath);
    return assets::locate(assetPath).has_value();
}

// A template with the values filled in; `language` is the whole replacement of "{{lang}}" ("_en" or "").
QString fill(const QString &pathTemplate, const QString &source, const QString &language, const QString &theme)
{
    QString out = pathTemplate;
    out.replace(QLatin1String(kSourceMark), source);
    out.replace(QLatin1String(kLangMark), language);
    out.replace(QLatin1String(kThemeMark), theme);
    return out;
}

struct Values {
    QString source;
    QString language;
    QString theme;
};

Values valuesOf(const AssetOptions &options)
{
    return {options.source.value_or(AppIdentity::clipboardSource()),
            options.language.value_or(LocaleModel::instance().language()),
            options.theme.value_or(Skin::current().themeName())};
}

std::optional<QString> search(const QString &pathTemplate, const Values &v)
{
    const QString withLanguage = QLatin1Char('_') + v.language;
    const bool hasLanguage = pathTemplate.contains(QLatin1String(kLangMark));
    const bool hasSource = pathTemplate.contains(QLatin1String(kSourceMark));
    QStringList candidates;
    candidates << fill(pathTemplate, v.source, withLanguage, v.theme);
    if (hasLanguage)
        candidates << fill(pathTemplate, v.source, QString(), v.theme);
    if (hasSource) {
        candidates << QLatin1String(kAliasFolder) + v.source + QStringLiteral("/icon.png")
                   << QLatin1String(kAliasFolder) + v.source + QStringLiteral(".png");
        QStringList others;
        for (const QString &part : v.source.split(QLatin1Char('|')))
            others << part;
        for (const char *fallback : kFallbackSources)
            others << QString::fromLatin1(fallback);
        others.removeDuplicates();
        others.removeAll(v.source);
        for (const QString &other : others) {
            candidates << fill(pathTemplate, other, withLanguage, v.theme);
            if (hasLanguage)
                candidates << fill(pathTemplate, other, QString(), v.theme);
            candidates << QLatin1String(kAliasFolder) + other + QStringLiteral("/icon.png")
                       << QLatin1String(kAliasFolder) + other + QStringLiteral(".png");
        }
    }
    const QString lastSegment = pathTemplate.section(QLatin1Char('/'), -1);
    candidates << QLatin1String(kImageFolder) + fill(lastSegment, v.source, withLanguage, v.theme);
    if (hasLanguage)
        candidates << QLatin1String(kImageFolder) + fill(lastSegment, v.source, QString(), v.theme);

    for (const QString &candidate : candidates)
        if (probe(candidate))
            return candidate;
    return std::nullopt;
}

// Only plain country codes name a flag file: a region text from the service never walks the file system.
bool isFlagCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}$"));
    return pattern.match(code).hasMatch();
}

// Dialling regions the system flag set has no picture of: Ascension and Tristan da Cunha take the flag of
// "sh", the one territory (Saint Helena, Ascension and Tristan da Cunha) they are part of; Kosovo, which
// has no code of its own in the set, the set's neutral flag.
QString sharedFlagOf(const QString &code)
{
    static const QHash<QString, QString> shared{{QStringLiteral("ac"), QStringLiteral("sh")},
                                                {QStringLiteral("ta"), QStringLiteral("sh")},
                                                {QStringLiteral("xk"), QStringLiteral("_generic")}};
    return shared.value(code, code);
}

QByteArray readCapped(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxAssetBytes)
        return {};
    // Asked for its size, not the cap: a read allocates all it is asked for up front.
    return f.read(f.size());
}

// The image format of an asset's bytes, by their content: the names keep ".png" whatever they hold. Naming
// the format spares the image reader asking every image plug-in whether it knows the bytes, which loads
// them all; none for bytes of no format named here (the reader then does ask).
QByteArray pictureFormatOf(const QByteArray &data)
{
    struct Signature {
        const char *start;
        const char *format;
    };
    static constexpr Signature kSignatures[] = {
        {"\x89PNG", "png"}, {"\xFF\xD8\xFF", "jpeg"}, {"GIF8", "gif"}, {"\x1F\x8B", "svgz"}};
    for (const Signature &signature : kSignatures)
        if (data.startsWith(signature.start))
            return signature.format;
    if (data.contains("<svg"))
        return "svg";
    return {};
}

bool isVectorFormat(const QByteArray &format) { return format == "svg" || format == "svgz"; }

// A vector picture drawn at the size it fills inside `pixels` (or covers them, cut to them). Qt's SVG image
// plug-in draws it, so Qt's SVG library is loaded only when a picture has to be drawn at all.
QImage drawVector(const QByteArray &data, const QByteArray &format, const QSize &pixels, bool cover)
{
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    QSizeF natural = reader.size();
    if (!natural.isValid() && !reader.canRead())
        return {};
    if (natural.isEmpty())
        natural = pixels;
    QSize drawn = natural.scaled(QSizeF(pixels), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio)
                      .toSize()
                      .expandedTo(QSize(1, 1));
    if (cover)
        drawn = drawn.expandedTo(pixels);
    reader.setScaledSize(drawn);
    // The part of the drawn picture the box shows, centred: all of it when it fits inside.
    const QPoint offset((drawn.width() - pixels.width()) / 2, (drawn.height() - pixels.height()) / 2);
    const QRect shown(offset, pixels);
    if (cover)
        reader.setScaledClipRect(shown);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.size() == pixels)
        return picture;
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage(-shown.topLeft(), picture);
    return out;
}

// A raster picture scaled to fill inside `pixels` (or cover them, cut to them).
QImage drawRaster(const QByteArray &data, const QByteArray &format, const QSize &pixels, bool cover)
{
    const QImage raster = QImage::fromData(data, format.isEmpty() ? nullptr : format.constData());
    if (raster.isNull())
        return {};
    const QSizeF natural = raster.size();
    const QSizeF scaled =
        natural.scaled(QSizeF(pixels), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((pixels.width() - scaled.width()) / 2, (pixels.height() - scaled.height()) / 2,
                        scaled.width(), scaled.height());
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(target, raster);
    return out;
}

QImage drawPicture(const QByteArray &data, const QSize &pixels, bool cover)
{
    if (data.isEmpty() || pixels.isEmpty())
        return {};
    const QByteArray format = pictureFormatOf(data);
    if (isVectorFormat(format))
        return drawVector(data, format, pixels, cover);
    return drawRaster(data, format, pixels, cover);
}

// Pictures drawn ahead that the next start reads instead of drawing them; written after the first frame.
struct PictureToKeep {
    QString folder;
    assets::PictureKey key;
    QImage picture;
};

struct PicturesToKeep {
    QMutex mutex;
    QList<PictureToKeep> pictures;
};

PicturesToKeep &picturesToKeep()
{
    static PicturesToKeep toKeep;
    return toKeep;
}

void keepForNextStart(PictureToKeep picture)
{
    auto &toKeep = picturesToKeep();
    QMutexLocker lock(&toKeep.mutex);
    toKeep.pictures.append(std::move(picture));
}

QList<PictureToKeep> takePicturesToKeep()
{
    auto &toKeep = picturesToKeep();
    QMutexLocker lock(&toKeep.mutex);
    return std::exchange(toKeep.pictures, {});
}

// The last write of drawn pictures started (UI thread): the next one waits for it, so whoever awaits
// keepDrawnPictures() finds every picture drawn so far written.
QFuture<void> &lastPictureWrite()
{
    static QFuture<void> writing;
    return writing;
}

QString pictureFolder()
{
    return state().pictureFolder.value_or(assets::PictureCache::standardFolder());
}

// Pictures drawn ahead of their first use, each taken once; a missing asset is kept as a null image.
struct DrawnAhead {
    QMutex mutex;
    QHash<QString, QImage> images;
};

DrawnAhead &drawnAhead()
{
    static DrawnAhead drawn;
    return drawn;
}

QString drawnAheadKey(const assets::PictureRequest &request)
{
    return QStringLiteral("%1|%2x%3|%4|%5")
        .arg(request.assetPath)
        .arg(request.size.width())
        .arg(request.size.height())
        .arg(request.devicePixelRatio)
        .arg(request.cover ? 1 : 0);
}

void keepDrawnAhead(const assets::PictureRequest &request, QImage image)
{
    auto &drawn = drawnAhead();
    QMutexLocker lock(&drawn.mutex);
    drawn.images.insert(drawnAheadKey(request), std::move(image));
}

std::optional<QImage> takeDrawnAhead(const assets::PictureRequest &request)
{
    auto &drawn = drawnAhead();
    QMutexLocker lock(&drawn.mutex);
    if (drawn.images.isEmpty())
        return std::nullopt;
    const auto found = drawn.images.find(drawnAheadKey(request));
    if (found == drawn.images.end())
        return std::nullopt;
    QImage image = std::move(*found);
    drawn.images.erase(found);
    return image;
}

}  // namespace

namespace assets {

std::optional<QString> locate(const QString &assetPath)
{
    if (assetPath.startsWith(QLatin1String(kFlagFolder)) && assetPath.endsWith(QLatin1String(".png"))) {
        const QString code = assetPath.mid(qsizetype(qstrlen(kFlagFolder)),
                                           assetPath.size() - qsizetype(qstrlen(kFlagFolder)) - 4);
        if (!isFlagCode(code))
            return std::nullopt;
        const QString file = QLatin1String(kSystemFlagFolder) + sharedFlagOf(code) + QStringLiteral(".svg");
        if (QFile::exists(file))
            return file;
        return std::nullopt;
    }
    if (!assetPath.startsWith(QLatin1String("assets/")) || assetPath.contains(QLatin1String("..")))
        return std::nullopt;
    const QString resource = QStringLiteral(":/") + assetPath;
    if (QFile::exists(resource))
        return resource;
    return std::nullopt;
}

void setProbe(Probe custom) { state().probe = std::move(custom); }

void clearCache() { state().cache.clear(); }

QImage image(const QString &assetPath, const QSize &size, qreal devicePixelRatio, bool cover)
{
    const std::optional<QString> file = locate(assetPath);
    if (!file || size.isEmpty())
        return {};
    return drawPicture(readCapped(*file), size * devicePixelRatio, cover);
}

QPixmap pixmap(const QString &assetPath, const QSize &size, qreal devicePixelRatio, bool cover)
{
    std::optional<QImage> drawn = takeDrawnAhead({assetPath, size, devicePixelRatio, cover});
    const QImage picture = drawn ? std::move(*drawn) : image(assetPath, size, devicePixelRatio, cover);
    if (picture.isNull())
        return {};
    QPixmap result = QPixmap::fromImage(picture);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QCoro::Task<> drawAhead(QList<PictureRequest> requests)
{
    // A picture kept from an earlier start is read at once; only the others are drawn, on a worker.
    struct ToDraw {
        PictureRequest request;
        PictureKey key;
        QByteArray data;
    };
    const PictureCache cache(pictureFolder());
    QList<ToDraw> toDraw;
    for (const PictureRequest &request : requests) {
        const std::optional<QString> file = locate(request.assetPath);
        const QSize pixels = request.size * request.devicePixelRatio;
        QByteArray data = file && !pixels.isEmpty() ? readCapped(*file) : QByteArray();
        if (data.isEmpty()) {
            keepDrawnAhead(request, {});
            continue;
        }
        PictureKey key =
            PictureKey::of(request.assetPath, data, pixels, request.devicePixelRatio, request.cover);
        if (QImage kept = cache.load(key); !kept.isNull()) {
            keepDrawnAhead(request, std::move(kept));
            continue;
        }
        toDraw.append({request, std::move(key), std::move(data)});
    }
    if (toDraw.isEmpty())
        co_return;
    // The future is made in its own statement: GCC 12 destroys a lambda inside a co_await expression twice.
    QFuture<void> drawing = QtConcurrent::run([toDraw, folder = pictureFolder()] {
        for (const ToDraw &item : toDraw) {
            QImage drawn = drawPicture(item.data, item.key.pixels, item.request.cover);
            if (!drawn.isNull())
                keepForNextStart({folder, item.key, drawn});
            keepDrawnAhead(item.request, std::move(drawn));
        }
    });
    co_await drawing;
    engine::afterFirstFrame([] { detach(keepDrawnPictures()); });
}

QCoro::Task<> keepDrawnPictures()
{
    QFuture<void> earlier = lastPictureWrite();
    co_await earlier;
    const QList<PictureToKeep> toKeep = takePicturesToKeep();
    if (toKeep.isEmpty())
        co_return;
    QFuture<void> writing = QtConcurrent::run([toKeep] {
        for (const PictureToKeep &item : toKeep)
            PictureCache(item.folder).store(item.key, item.picture);
    });
    lastPictureWrite() = writing;
    co_await writing;
}

void setPictureFolder(std::optional<QString> folder) { state().pictureFolder = std::move(folder); }

}  // namespace assets

QString assetKey(const QString &pathTemplate, const AssetOptions &options)
{
    const Values v = valuesOf(options);
    return fill(pathTemplate, v.source, QLatin1Char('_') + v.language, v.theme);
}

std::optional<QString> resolveAssetNow(const QString &pathTemplate, const AssetOptions &options)
{
    const Values v = valuesOf(options);
    const QString key = fill(pathTemplate, v.source, QLatin1Char('_') + v.language, v.theme);
    auto &cache = state().cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const std::optional<QString> found = search(pathTemplate, v);
    cache.insert(key, found);
    return found;
}

QCoro::Task<std::optional<QString>> resolveAssetWithFallbacks(QString pathTemplate, AssetOptions options)
{
    co_return resolveAssetNow(pathTemplate, options);
}

QCoro::Task<std::optional<QString>> resolveAssetPath(QString pathTemplate)
{
    co_return resolveAssetNow(pathTemplate);
}

QString cachedAssetPath(const QString &pathTemplate)
{
    // The bundle answers at once, so the first lookup already gives the picture instead of the fallback.
    return resolveAssetNow(pathTemplate).value_or(QString::fromLatin1(kFallbackAsset));
}

QString flagAssetPath(const QSet<QString> &missingFlagCodes, const QString &region, bool regionMasking)
{
    const QString code = regionCountryCode(region, true);
    if (regionMasking || missingFlagCodes.contains(code))
        return cachedAssetPath(QStringLiteral("assets/images/alias/{{source}}/flag.png"));
    return QLatin1String(kFlagFolder) + code + QStringLiteral(".png");
}

QString flagAssetPath(const QSet<QString> &missingFlagCodes, const QString &region)
{
    const bool masking = RemoteConfig::instance().derived().nodeRegionMasking;
    return flagAssetPath(missingFlagCodes, region, masking);
}

namespace {

class SkinAssets final : public AssetLookup {
public:
    QCoro::Task<std::optional<QString>> find(QString pathTemplate, AssetOptions options) override
    {
        co_return resolveAssetNow(pathTemplate, options);
    }
};

}  // namespace

AssetLookup &skinAssets()
{
    static SkinAssets assets;
    return assets;
}

}  // namespace mirrow::app
