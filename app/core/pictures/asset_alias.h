#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The options of an asset path template; none takes the current install source, language or theme.
struct AssetOptions {
    std::optional<QString> source;
    std::optional<QString> language;
    std::optional<QString> theme;
};

// The app icon, shown when no asset of a template exists.
inline constexpr const char *kDefaultAliasAsset = "assets/images/icon.png";

// Where the skin's pictures are found: the asset a template names (with its fallbacks); none when none
// exists. The skins implement it; the parts below them that show a skin's pictures are handed one.
class AssetLookup {
public:
    virtual ~AssetLookup() = default;
    virtual QCoro::Task<std::optional<QString>> find(QString pathTemplate, AssetOptions options) = 0;
};

// A context that shows no skin's pictures: it finds none.
AssetLookup &noAssets();

// The asset `assets` finds for the template, else the app icon.
QCoro::Task<QString> resolveAliasAsset(AssetLookup &assets, QString pathTemplate, AssetOptions options = {});

}  // namespace mirrow::app
