#include "content_wiring.h"

#include <QApplication>
#include <QPointer>

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/router/store_providers.h"
#include "startup/splash/splash_hooks.h"
#include "ui/content/region_ads.h"
#include "ui/home/home_footer.h"
#include "ui/home/views/home_view_factories.h"
#include "ui/web/bookmarks_model.h"
#include "ui/web/bookmarks_section.h"
#include "ui/home/home_hooks.h"
#include "ui/web/top_sites_page.h"
#include "ui/web/web_search_bar.h"

namespace mirrow::app {

void installContentWiring()
{
    splashHooks().showRegionAd = [](const QString &region) {
        detach([](QString name) -> QCoro::Task<> { co_await showRegionAd(name, RegionAdDeps::standard()); }(region));
    };
    // One list of bookmarks for every section that shows them.
    homeViewFactories().bookmarksSection = [](QWidget *parent) -> QWidget * {
        static QPointer<BookmarksModel> model;
        if (!model)
            model = new BookmarksModel(BookmarkStore::standard(), qApp);
        return new BookmarksSection(model, parent);
    };
    homeHooks().openTopSitesSheet = [](QWidget *context) { openTopSitesDialog(context); };
    homeViewFactories().webSearchBar = [](QWidget *parent) -> QWidget * { return new WebSearchBar(parent); };
    homeViewFactories().adView = [](const QJsonObject &item, std::function<void()> onClose, QWidget *parent) -> QWidget * {
        UserModel *users = parent ? readStore<UserModel>(parent) : nullptr;
        return new AdView(PlacementPick{QString::fromLatin1(HomeFooter::kPlacement), item}, nullptr, std::move(onClose),
                          AdViewDeps::standard(users), parent);
    };
}

}  // namespace mirrow::app
