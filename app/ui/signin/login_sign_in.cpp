// The sign-in of the login page: the device check, the remembered credentials, the sign-in itself and
// what follows it.
#include <QLineEdit>

#include "api/access/access_model.h"
#include "api/auth/credential_rules.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"
#include "core/router/route_callbacks.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "email_completion_field.h"
#include "login_page.h"
#include "password_field.h"
#include "signin_widgets.h"
#include "ui/content/region_ad_requests.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {
namespace {

// The configuration may be this old after a sign-in.
constexpr auto kSignInConfigMaxAge = std::chrono::seconds(60);

QString signInMethod(const std::optional<QString> &name)
{
    if (isEmailAddress(name))
        return QStringLiteral("email");
    if (isPhoneNumber(name))
        return QStringLiteral("phone");
    return QStringLiteral("unknown");
}

QCoro::Task<> resetHomeNoticeCount()
{
    if (std::shared_ptr<PreferencesStore> preferences = ServiceLocator::instance().getIfReady<PreferencesStore>()) {
        auto stored = preferences->prefsSetInt(QStringLiteral("homeNoticePopupCount"), 0);
        co_await stored;
    }
}

// Remembers the account that passed the device check; the writes run on their own.
QCoro::Task<> rememberCredentials(QString account, QString password, QPointer<QWidget> page)
{
    auto reading = secureRead(QStringLiteral("username"));
    std::optional<QString> stored;
    try {
        stored = co_await reading;
    } catch (...) {
        logCaught(QStringLiteral("Remembering the credentials"));
    }
    // Phone accounts are remembered in international form, so one of another country signs in again as
    // itself; the comparison is of those forms, so the same number typed another way is the same account.
    const QString name = isPhoneNumber(account) ? internationalPhoneNumber(account) : account;
    // Another account signs in: the home notices count from the start again.
    if (page && stored.value_or(QString()) != name)
        detach(resetHomeNoticeCount());
    detach([](QString key, QString value) -> QCoro::Task<> {
        auto written = secureWrite(key, value);
        co_await written;
    }(QStringLiteral("username"), name));
    detach([](QString value) -> QCoro::Task<> {
        auto written = rememberPassword(value);
        co_await written;
    }(password));
}

}  // namespace

void LoginPage::submitLogin()
{
    if (m_busy)
        return;
    detach(checkAndSignIn());
}

QCoro::Task<> LoginPage::checkAndSignIn()
{
    QPointer<LoginPage> self(this);
    enterBusy();
    const QString account = m_account->text().trimmed();
    const QString password = m_password->text();
    QPointer<UserModel> users = m_users;
    if (!users) {
        leaveBusy();
        co_return;
    }

    auto devicesSettling = settled(users->checkDeviceLimit(account, password));
    auto devicesOutcome = co_await devicesSettling;
    std::optional<QList<QJsonObject>> devices = std::move(devicesOutcome.value);
    std::exception_ptr failure = devicesOutcome.failure;
    if (!self)
        co_return;
    if (failure) {
        showLoginFailed(failure);
        co_return;
    }
    if (!devices) {
        leaveBusy();
        co_return;
    }

    auto remembering = rememberCredentials(account, password, QPointer<QWidget>(this));
    co_await remembering;
    if (!self)
        co_return;
    if (!devices->isEmpty()) {
        // No free device slot: the device page lets the user give one up and signs in from there.
        leaveBusy();
        QVariantList tokens;
        for (const QJsonObject &device : std::as_const(*devices))
            tokens.append(device.toVariantMap());
        LoginCallback login{[self](std::optional<QString> tid) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto signingIn = self->completeSignIn(std::move(tid));
            co_await signingIn;
        }};
        openRoute(QStringLiteral("unbind"), this,
                  {.params = QVariantMap{{QStringLiteral("tokens"), tokens},
                                         {QStringLiteral("login"), QVariant::fromValue(login)}}});
        co_return;
    }
    auto signingIn = completeSignIn();
    co_await signingIn;
}

QCoro::Task<> LoginPage::completeSignIn(std::optional<QString> tid)
{
    QPointer<LoginPage> self(this);
    // The page may go before the refresh below; the configuration does not.
    ConfigRefresh &configuration = m_config;
    const LoadingOverlayController overlay = newLoadingOverlayController();
    // The retry from the device page shows its progress over this page; the first attempt has the button's.
    if (tid)
        showLoadingOverlay(overlay, this);
    QPointer<UserModel> users = m_users;
    if (!users) {
        dismissLoadingOverlay(overlay);
        leaveBusy();
        co_return;
    }
    const QString account = m_account->text().trimmed();
    const QString password = m_password->text();
    const std::optional<QString> sentTid = tid && !tid->isEmpty() ? tid : std::nullopt;

    auto userSettling = settled(users->signIn(account, password, sentTid));
    auto userOutcome = co_await userSettling;
    std::optional<User> user = std::move(userOutcome.value);
    std::exception_ptr failure = userOutcome.failure;

    if (failure || !user) {
        dismissLoadingOverlay(overlay);
        if (!self)
            co_return;
        if (failure)
            showLoginFailed(failure);
        else
            leaveBusy();
        co_return;
    }

    RefreshConfigOptions config;
    config.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kSignInConfigMaxAge);
    auto configRefresh = configuration.refresh(config);
    QPointer<AccessModel> accesses = self ? readStore<AccessModel>(self) : nullptr;
    std::optional<QCoro::Task<>> accessRefresh;
    if (accesses)
        accessRefresh.emplace(accesses->refreshAccesses(user->token));
    detach(logAnalyticsEvent(QStringLiteral("login"), {{QStringLiteral("method"), signInMethod(user->name)}}));
    co_await configRefresh;
    if (accessRefresh)
        co_await *accessRefresh;

    if (self)
        leaveBusy();
    dismissLoadingOverlay(overlay);
    if (!self)
        co_return;
    if (QPointer<NodesStore> nodes = readStore<NodesStore>(this))
        detach(nodes->refreshNodes());
    const QString prev = m_args.prev;
    // The advertisement is asked for once the page has closed, over the page it returns to.
    closePagesThrough(this, prev);
    m_regionAds.showRegionAd(QStringLiteral("login"));
}

void LoginPage::showLoginFailed(std::exception_ptr error)
{
    leaveBusy();
    const QString message = errorMessageOf(error).value_or(QString());
    showSigninFailure(this, translate(QStringLiteral("login_failed")), message, QStringLiteral("loginFailedDialog"));
}

void LoginPage::enterBusy()
{
    m_busy = true;
    m_progress->forward();
}

void LoginPage::leaveBusy()
{
    m_busy = false;
    m_progress->reverse();
}

}  // namespace mirrow::app
