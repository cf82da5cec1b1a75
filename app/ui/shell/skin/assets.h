#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/pictures/asset_alias.h"

namespace mirrow::app {

// Asset paths ("assets/images/...") name the app's pictures. The app's own are Qt resources under
// ":/assets/"; region flags ("assets/images/flag/<code>.png") come from the system's flag set. A picture may
// be SVG whatever its name says: it is drawn at the size asked for.
namespace assets {

// The file that holds an asset path; none when there is no such asset.
std::optional<QString> locate(const QString &assetPath);
// Tests replace the lookup of which assets exist; none restores the bundle's.
using Probe = std::function<bool(const QString &assetPath)>;
void setProbe(Probe probe);
// Forgets every resolved template (tests; the running app never clears it).
void clearCache();

// The picture of an asset path at `size` logical pixels, fitted inside (`cover`: filling the box, cut to
// it); a null pixmap when the asset is missing or cannot be read. A picture drawn ahead (below) for the same
// path, size, ratio and fit is taken instead of drawing it again.
QPixmap pixmap(const QString &assetPath, const QSize &size, qreal devicePixelRatio = 1.0, bool cover = false);
// The same picture as an image, `size` times `devicePixelRatio` pixels; safe on any thread.
QImage image(const QString &assetPath, const QSize &size, qreal devicePixelRatio = 1.0, bool cover = false);

struct PictureRequest {
    QString assetPath;
    QSize size;
    qreal devicePixelRatio = 1.0;
    bool cover = false;
};
// Draws pictures ahead of their first use, each kept until pixmap() takes it. A picture drawn at an earlier
// start from the same asset bytes, at the same pixel size, density and fit, is read from the program's cache
// folder instead; the others are drawn on a worker of the shared thread pool (asked from the UI thread, the
// raster engine hands every large fill to that pool, which starts a thread per processor for a few pictures;
// on one of the pool's own threads it fills in place) and kept in the cache folder after the first frame.
QCoro::Task<> drawAhead(QList<PictureRequest> requests);
// Writes the pictures drawAhead() drew to the cache folder, on a worker; the running program does it after
// its first frame (tests at once).
QCoro::Task<> keepDrawnPictures();
// Tests keep drawn pictures in a folder of their own; none restores the program's cache folder.
void setPictureFolder(std::optional<QString> folder);

}  // namespace assets

// The universal fallback picture.
inline constexpr const char *kFallbackAsset = "assets/images/icon.png";

// The key of a template with the given values, defaults for the rest (the install source, the interface
// language, the current skin's theme name).
QString assetKey(const QString &pathTemplate, const AssetOptions &options = {});

// Finds the asset of a template: its own path, then without the language, then the install source's icon,
// then the other sources, then the picture of the same name in the image folder. Each key is searched once
// per run and the result kept, a missing asset as none.
std::optional<QString> resolveAssetNow(const QString &pathTemplate, const AssetOptions &options = {});
QCoro::Task<std::optional<QString>> resolveAssetWithFallbacks(QString pathTemplate, AssetOptions options = {});
QCoro::Task<std::optional<QString>> resolveAssetPath(QString pathTemplate);
// The resolved asset of a template, else the fallback picture; at once.
QString cachedAssetPath(const QString &pathTemplate);

// The flag picture of a region: the install source's flag under region masking and for codes whose flag
// failed to load (`missingFlagCodes`), else the country's flag.
QString flagAssetPath(const QSet<QString> &missingFlagCodes, const QString &region);
QString flagAssetPath(const QSet<QString> &missingFlagCodes, const QString &region, bool regionMasking);

// This resolver as the lookup the parts below the interface are handed (the tray, the node store's flags).
AssetLookup &skinAssets();

}  // namespace mirrow::app
