#include "content_wiring.h"

#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"
#include "core/router/app_navigation.h"
#include "ui/backup_domain/backup_domain_panel.h"
#include "ui/shell/dialogs/link_not_opened.h"
#include "ui/content/region_ads.h"

namespace mirrow::app {

void showRegionAdLater(const QString &region)
{
    detach([](QString name) -> QCoro::Task<> { co_await showRegionAd(name, RegionAdDeps::standard()); }(region));
}

void installContentWiring()
{
    // The help menu's and the contact page's "backupDomain" show the backup address in a dialog.
    navigationServices().backupDomainPanel = []() -> QWidget * { return new BackupDomainPanel; };
    navigationServices().linkNotOpened = [](const QString &address) {
        tellLinkNotOpened(rootNavigatorKey().currentContext(), address);
    };
}

}  // namespace mirrow::app
