#pragma once

#include <QString>
#include <functional>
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

// The asset the skins' resolver finds for the template (with its fallbacks), else the app icon.
QCoro::Task<QString> resolveAliasAsset(const QString &pathTemplate, const AssetOptions &options = {});

// The skins register their asset resolver here; none found gives none.
using AssetResolver = std::function<QCoro::Task<std::optional<QString>>(const QString &, const AssetOptions &)>;
void setAssetResolver(AssetResolver resolver);

}  // namespace mirrow::app
