/*
 * Picks a region's next ad and puts it over the root navigator as a dialog. The lookup, wait, user
 * and configuration steps arrive as functions in the deps, which `standard` binds to the program's
 * own services. A picture ad first polls the image cache, so the coroutine can be suspended for
 * seconds between the pick and the dialog.
 */
#include "region_ads.h"

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include "api/content/network_image_cache.h"
#include "api/session/user_model.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"

namespace mirrow::app {

RegionAdDeps RegionAdDeps::standard(RootView &shownOn)
{
    RegionAdDeps deps;
    deps.shownOn = &shownOn;
    deps.view = AdViewDeps::standard();
    deps.rootNavigator = [] { return rootNavigatorKey().currentContext(); };
    deps.lookup = [](QString address) { return NetworkImageCache::instance().lookup(std::move(address)); };
    deps.wait = [](std::chrono::milliseconds pause) -> QCoro::Task<> { co_await QCoro::sleepFor(pause); };
    // The user model is looked up through the navigator on each call, so without a navigator the
    // answer is null.
    deps.users = []() -> const UserModel * {
        QWidget *root = rootNavigatorKey().currentContext();
        return root ? readStore<UserModel>(root) : nullptr;
    };
    return deps;
}

QCoro::Task<QPointer<AdView>> showRegionAd(QString region, RegionAdDeps deps)
{
    // A guarded pointer, since the navigator can be destroyed while the cache is being polled; it
    // is tested again before the overlay is built.
    const QPointer<QWidget> root = deps.rootNavigator ? deps.rootNavigator() : nullptr;
    if (!root)
        co_return QPointer<AdView>();
    const std::optional<PlacementPick> entry =
        ContentPlacements::pickPlacementItem(*deps.shownOn, region, false, false, deps.users ? deps.users() : nullptr);
    if (!entry)
        co_return QPointer<AdView>();
    const QString type = entry->second.value(QLatin1String("field_type")).toString();
    if (type == QLatin1String("image_media") || type == QLatin1String("image")) {
        const QString address = entry->second.value(QLatin1String("field_remote_media")).toString();
        bool ok = false;
        const std::optional<QString> configured = deps.view.configValue
                                                      ? deps.view.configValue(QStringLiteral("ads_cache_attempts"))
                                                      : std::nullopt;
        int attempts = configured ? configured->trimmed().toInt(&ok) : 0;
        // A missing or non-numeric setting gives the default; a configured 0 or negative number
        // stays and still allows the one lookup below.
        if (!ok)
            attempts = kDefaultAdCacheAttempts;
        bool found = co_await deps.lookup(address);
        // With 4 attempts there is the first lookup and up to three more, as the counter goes 4,
        // 3, 2, 1, so a missing picture gives up after about 3 s.
        while (!found && attempts >= 2) {
            co_await deps.wait(std::chrono::seconds(1));
            --attempts;
            found = co_await deps.lookup(address);
        }
        if (!found)
            co_return QPointer<AdView>();
    } else if (type != QLatin1String("text")) {
        co_return QPointer<AdView>();
    }
    if (!root)
        co_return QPointer<AdView>();
    auto *overlay = new AdOverlay(root);
    QPointer<AdView> view = new AdView(*entry, overlay, {}, deps.view, overlay);
    overlay->insert(view);
    co_return view;
}

}  // namespace mirrow::app
