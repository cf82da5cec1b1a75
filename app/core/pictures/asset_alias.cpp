/*
 * Supplies the asset lookup that finds nothing, as one shared stateless object, and the fallback
 * to the app icon; resolving any template through that lookup therefore gives the icon.
 */
#include "asset_alias.h"

namespace mirrow::app {
namespace {

class NoAssets final : public AssetLookup {
public:
    QCoro::Task<std::optional<QString>> find(QString, AssetOptions) override { co_return std::nullopt; }
};

}  // namespace

AssetLookup &noAssets()
{
    static NoAssets none;
    return none;
}

QCoro::Task<QString> resolveAliasAsset(AssetLookup &assets, QString pathTemplate, AssetOptions options)
{
    const std::optional<QString> found = co_await assets.find(std::move(pathTemplate), std::move(options));
    co_return found.value_or(QString::fromLatin1(kDefaultAliasAsset));
}

}  // namespace mirrow::app
