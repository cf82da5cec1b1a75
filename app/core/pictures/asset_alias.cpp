#include "asset_alias.h"

namespace mirrow::app {
namespace {

AssetResolver &resolver()
{
    static AssetResolver instance;
    return instance;
}

}  // namespace

QCoro::Task<QString> resolveAliasAsset(const QString &pathTemplate, const AssetOptions &options)
{
    std::optional<QString> found;
    if (const AssetResolver resolve = resolver())
        found = co_await resolve(pathTemplate, options);
    co_return found.value_or(QString::fromLatin1(kDefaultAliasAsset));
}

void setAssetResolver(AssetResolver resolve) { resolver() = std::move(resolve); }

}  // namespace mirrow::app
