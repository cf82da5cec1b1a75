/*
 * Turns an action name into a dialog, a sign-out or another call on the services that the
 * navigation carries. The two actions that need an answer run as detached coroutines, so the
 * caller goes on while the dialog is open. They hold the widget and the navigation through
 * QPointers and look at them again after each wait before using them. The other actions finish
 * their part within the call and leave any dialog result unread.
 */
#include "route_actions.h"

#include <QPointer>
#include <QWidget>

#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/prefs/preferences_store.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "core/service_locator.h"
#include "core/i18n/locale_model.h"
#include "navigation.h"

namespace mirrow::app {
namespace {

// The type is checked as well, since a text such as "true" would also convert to true. A dialog
// closed without an answer gives a null value and counts as no.
bool closedWithTrue(const QVariant &result) { return result.metaType().id() == QMetaType::Bool && result.toBool(); }

// The guarded pointers are taken by value, so they live in the coroutine and not in the caller's
// frame.
QCoro::Task<> repairNetwork(QPointer<QWidget> context, QPointer<const Navigation> navigation)
{
    // Needs a navigation that is not null, which runRouteAction has checked; this line comes
    // before the first wait.
    DialogPresenter &dialogs = navigation->dependencies().dialogs;
    DialogRequest prompt;
    prompt.title = translateFirst({QStringLiteral("repair_network_title"), QStringLiteral("repair_network")});
    if (const QString message = translate(QStringLiteral("repair_network_desc"), QString()); !message.isEmpty())
        prompt.paragraphs.append({message});
    prompt.buttonLabel = translate(QStringLiteral("repair_network"));
    prompt.showCloseIcon = true;
    prompt.oneOfAKind = QStringLiteral("repairNetwork");
    const QVariant result = co_await dialogs.show(context, prompt);
    // The view tree that asked, and its navigation, may be gone once the dialog has closed.
    if (!closedWithTrue(result) || !context || !navigation)
        co_return;
    navigation->dependencies().actions.runNetworkRepair(context);
    navigation->dependencies().events.logEvent(QStringLiteral("repair_network"), {});
}

// Gathers the configured notices into one dialog, in the order of the keys below; a missing or
// empty text adds no paragraph.
void showNotices(QWidget *context, const NavigationDependencies &neighbours)
{
    DialogRequest notice;
    notice.title = translate(QStringLiteral("notice_contact_title"));
    for (const char *key : {"home_popup", "shop_popup"}) {
        const QString text = neighbours.config.value(QString::fromLatin1(key)).value_or(QString());
        if (!text.isEmpty())
            notice.paragraphs.append({text});
    }
    // With both texts empty the dialog still opens and says that there is no notice.
    if (notice.paragraphs.isEmpty())
        notice.paragraphs.append({translate(QStringLiteral("no_notice"))});
    notice.oneOfAKind = QStringLiteral("notice");
    neighbours.dialogs.show(context, notice);
    neighbours.events.logEvent(QStringLiteral("show_all_notices"), {});
}

// Unlike the network repair, a confirmed reset goes on when the widget or the navigation has gone:
// the preference is still removed, and only the event or the way home is left out.
QCoro::Task<> resetTours(QPointer<QWidget> context, QPointer<const Navigation> navigation)
{
    DialogPresenter &dialogs = navigation->dependencies().dialogs;
    DialogRequest confirm;
    confirm.kind = DialogRequest::Kind::Confirm;
    confirm.title = translate(QStringLiteral("tours_reset"));
    const QString message = translate(QStringLiteral("tours_reset_msg"), QString());
    if (!message.isEmpty())
        confirm.paragraphs.append({message, true});
    confirm.buttonLabel = translate(QStringLiteral("reset"));
    confirm.showCancel = true;
    confirm.oneOfAKind = QStringLiteral("toursReset");
    const QVariant result = co_await dialogs.show(context, confirm);
    if (!closedWithTrue(result))
        co_return;
    if (navigation)
        navigation->dependencies().events.logEvent(QStringLiteral("tours_reset"), {});
    auto &locator = ServiceLocator::instance();
    // When the store is not ready the removal is passed over, but the way home is still taken.
    if (locator.isReady<PreferencesStore>()) {
        auto preferences = locator.get<PreferencesStore>();
        co_await preferences->removePreference(QStringLiteral("tours"));
    }
    // Tested only now because removing the preference was a second wait, during which the widget
    // may have gone.
    if (context)
        if (Router *router = Router::of(context))
            router->goNamed(QString::fromLatin1(kHomeRoute));
}

void showBackupDomain(QWidget *context, const NavigationDependencies &neighbours)
{
    // Built before the request so that a null panel can be noticed and no empty dialog is shown.
    QWidget *content = neighbours.views.hasBackupDomainPanel() ? neighbours.views.backupDomainPanel() : nullptr;
    if (!content) {
        debugLog(QStringLiteral("The backup domain panel is not available in this build"));
        return;
    }
    DialogRequest dialog;
    // Hands out the one panel built above, so this factory is good for a single call and not for a
    // new panel each time.
    dialog.content = [content] { return content; };
    dialog.oneOfAKind = QStringLiteral("backupDomain");
    neighbours.dialogs.show(context, dialog);
}

}  // namespace

// A name that matches none of the branches does nothing and is not logged.
void runRouteAction(const Navigation *navigation, const QString &name, QWidget *context, bool replaceTop)
{
    if (!navigation) {
        debugLog(QStringLiteral("No navigation runs the route action \"") + name + QStringLiteral("\""));
        return;
    }
    const NavigationDependencies &neighbours = navigation->dependencies();
    if (name == QLatin1String("logout")) {
        // Taken before signing out, which may remove the widget; the QPointer also covers the
        // router itself going away.
        const QPointer<Router> router = Router::of(context);
        neighbours.session.signOut(context);
        // Pops only when asked to and when there is something to go back to.
        if (replaceTop && router && router->canPop())
            router->pop();
    } else if (name == QLatin1String("repairNetwork")) {
        detach(repairNetwork(context, navigation));
    } else if (name == QLatin1String("notice")) {
        showNotices(context, neighbours);
    } else if (name == QLatin1String("toursReset")) {
        detach(resetTours(context, navigation));
    } else if (name == QLatin1String("backupDomain")) {
        showBackupDomain(context, neighbours);
    } else if (name == QLatin1String("deleteAccount")) {
        neighbours.actions.confirmAccountDeletion(context);
    }
}

}  // namespace mirrow::app
