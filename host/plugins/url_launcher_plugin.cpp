#include <QDesktopServices>

#include "platform/platform_registry.h"
#include "platform/url_launcher.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// Web and mail addresses go to the desktop's default browser and mail client.
class DesktopUrlLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(const QUrl &url) override { co_return handled(url); }

    QCoro::Task<bool> launch(const QUrl &url) override
    {
        if (!handled(url))
            co_return false;
        co_return QDesktopServices::openUrl(url);
    }

private:
    static bool handled(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    }
};

}  // namespace

void registerUrlLauncher(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
}

}  // namespace mirrow::host
