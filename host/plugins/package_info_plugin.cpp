/*
 * Answers the app's name, bundle id, version and build number from values fixed at build time, and
 * offers them through the platform registry.
 */
#include "build_info.h"
#include "platform/package_info.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

class BuildPackageInfo final : public platform::PackageInfo {
public:
    platform::PackageInfoValues info() const override
    {
        // Each macro must expand to a string literal, or `QStringLiteral` does not compile.
        return {QStringLiteral("MirrowVPN"), QStringLiteral(MIRROW_BUNDLE_ID), QStringLiteral(MIRROW_VERSION),
                QStringLiteral(MIRROW_BUILD_NUMBER)};
    }
};

}  // namespace

void registerPackageInfo(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::PackageInfo>(std::make_shared<BuildPackageInfo>());
}

}  // namespace mirrow::host
