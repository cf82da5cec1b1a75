#include "notification_wiring.h"

#include "api/api_client.h"
#include "api/content/network_image_cache.h"
#include "api/content/web_contents.h"
#include "api/session/user_model.h"
#include "core/config/config_dependents.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/service_locator.h"
#include "ui/content/ad_view.h"
#include "ui/shell/shell_services.h"
#include "ui/tour/product_tour.h"
#include "ui/tour/tour_presence.h"

namespace mirrow::app {
namespace {

bool rootContextMounted() { return rootNavigatorKey().currentContext() != nullptr; }

}  // namespace

void installTourWiring()
{
    TourServices &services = tourServices();
    services.api = [] { return ServiceLocator::instance().getIfReady<ApiClient>(); };
    services.currentLanguage = [] { return AppIdentity::lang(); };
    services.viewer = [] {
        TourViewer viewer;
        if (const UserModel *users = notificationUser()) {
            const QString kind = users->userKind();
            if (!kind.isEmpty())
                viewer.kind = kind;
            viewer.admin = users->hasRole(QStringLiteral("admin"));
        }
        return viewer;
    };
    services.preferences = [] { return ServiceLocator::instance().getIfReady<PreferencesStore>(); };
    // Pictures are fetched ahead only while a screen is up to show them.
    services.precache = [](const QString &url) {
        if (rootContextMounted())
            NetworkImageCache::instance().precache(url);
    };
    services.fetchPicture = [](QString url) { return NetworkImageCache::instance().fetch(std::move(url)); };
    services.versionOutside = [](const std::optional<QString> &maximum, const std::optional<QString> &minimum) {
        return isVersionOutside(maximum, minimum);
    };
    services.appId = [] { return AppIdentity::app(); };
    services.channelMatches = [](const QString &pattern) { return app::channelMatches(pattern); };
    services.resolveLink = [](const QJsonValue &link) { return resolveContentLinks(link, false, false); };
    services.adDialogOpen = [] { return AdView::openAdDialogCount() >= 1; };

    configDependents().loadTourContents = [](const QString &language, OptionalTimeout timeout) {
        auto load = [](OptionalTimeout limit, QString lang) -> QCoro::Task<> { co_await loadTourContents(limit, lang); };
        detach(load(timeout, language));
    };
    shellServices().showProductTour = [](const QString &page) {
        detach(showProductTour(page, rootNavigatorKey().currentContext()));
    };
    installTourPresence();
}

}  // namespace mirrow::app
