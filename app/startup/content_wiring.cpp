#include "content_wiring.h"

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/router/store_providers.h"
#include "startup/splash/splash_hooks.h"
#include "ui/content/region_ads.h"
#include "ui/home/home_footer.h"
#include "ui/home/views/home_view_factories.h"

namespace mirrow::app {

void installContentWiring()
{
    splashHooks().showRegionAd = [](const QString &region) {
        detach([](QString name) -> QCoro::Task<> { co_await showRegionAd(name, RegionAdDeps::standard()); }(region));
    };
    homeViewFactories().adView = [](const QJsonObject &item, std::function<void()> onClose, QWidget *parent) -> QWidget * {
        UserModel *users = parent ? readStore<UserModel>(parent) : nullptr;
        return new AdView(PlacementPick{QString::fromLatin1(HomeFooter::kPlacement), item}, nullptr, std::move(onClose),
                          AdViewDeps::standard(users), parent);
    };
}

}  // namespace mirrow::app
