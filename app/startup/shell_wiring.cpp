#include "shell_wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <utility>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/dialog_presenter.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_names.h"
#include "splash_wiring.h"
#include "startup/splash/host_reacquisition.h"
#include "tour_wiring.h"
#include "ui/navigator_root_view.h"
#include "ui/root_app.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/web/bookmarks_model.h"

namespace mirrow::app {
namespace {

// A site's logo for the split-rules editor: the service's web-logo lookup the bookmarks use, answered once,
// with the empty text on a failure or after 3 s (a later answer is dropped).
constexpr std::chrono::milliseconds kSiteLogoLimit{3000};

QCoro::Task<> fetchSiteLogoOnce(QString domain, std::shared_ptr<std::function<void(const QString &)>> done)
{
    QString logo;
    try {
        logo = co_await BookmarkStore::standard().fetchLogo(domain);
    } catch (...) {
        logo.clear();
    }
    if (*done)
        std::exchange(*done, nullptr)(logo);
}

// The warning button finds a host for the current identity; the test button returns to the defaults.
class AppHostReacquisition final : public HostReacquisition {
public:
    void reacquireHost(QWidget *, bool keepApp) override
    {
        ReacquireOptions options;
        options.hostGet = keepApp;
        detach(app::reacquireHost(uiSplashDependencies(), options));
    }
};

class BookmarkSiteLogos final : public SiteLogos {
public:
    void fetchSiteLogo(const QString &domain, std::function<void(const QString &)> done) override
    {
        auto once = std::make_shared<std::function<void(const QString &)>>(std::move(done));
        QTimer::singleShot(kSiteLogoLimit, qApp, [once] {
            if (*once)
                std::exchange(*once, nullptr)(QString());
        });
        detach(fetchSiteLogoOnce(domain, once));
    }
};

}  // namespace

ShellDependencies uiShellDependencies()
{
    static AppHostReacquisition hosts;
    static BookmarkSiteLogos logos;
    return ShellDependencies{hosts, uiTourRequests(), logos};
}

// The root's palette and style sheet are written again at once, so the shell and every dialog wear the new
// skin instead of mixing the two looks until the next start.
void recreateSkinAndTheme()
{
    recreateSkin();
    // The root view may be a window of its own or sit inside the host's window.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *root = qobject_cast<RootApp *>(window))
            applyTheme(root);
        for (RootApp *root : window->findChildren<RootApp *>())
            applyTheme(root);
    }
}

// The root page is looked for 60 times, 500 ms apart, after a first pause as long.
QCoro::Task<> returnHomeAndConfirmSwitch()
{
    constexpr int kRootContextChecks = 60;
    constexpr auto kRootContextInterval = std::chrono::milliseconds(500);
    if (rootNavigatorKey().currentContext()) {
        if (QWidget *shell = shellNavigatorKey().currentContext())
            openRoute(QString::fromLatin1(kHomeRoute), shell);
        if (Navigator *navigator = rootNavigatorKey().currentState())
            while (navigator->popPage()) {
            }
    }
    co_await QCoro::sleepFor(kRootContextInterval);
    for (int check = 1; check < kRootContextChecks && !rootNavigatorKey().currentContext(); ++check)
        co_await QCoro::sleepFor(kRootContextInterval);
    if (QWidget *root = rootNavigatorKey().currentContext()) {
        DialogRequest request;
        request.icon = icons::kSuccessCheck;
        request.iconSize = 60;
        request.title = translate(QStringLiteral("brain_change_success_title"));
        request.paragraphs.append({translate(QStringLiteral("brain_change_success_msg"))});
        detach([](QPointer<QWidget> context, DialogRequest shown) -> QCoro::Task<> {
            if (context)
                co_await appRootView().showDialog(shown);
        }(root, std::move(request)));
    }
}

}  // namespace mirrow::app
