// The register page's submission: the sign-up or the new password through the account state, then the
// shared success steps (refreshes, remembered credentials, dialog) and the return to the page that started
// the flow. The success steps outlive the page: a user who closed it is still signed in, remembered and
// returned; only what shows on the page needs it.
#include <QLabel>

#include "api/access/access_model.h"
#include "api/auth/account_rejections.h"
#include "api/auth/credential_rules.h"
#include "api/endpoints/account_endpoints.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/launch_params.h"
#include "core/logs/caught.h"
#include "core/message_error.h"
#include "core/router/navigator.h"
#include "core/router/route_callbacks.h"
#include "core/secure/secure_store.h"
#include "register_page.h"
#include "ui/content/region_ad_requests.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/signin/signin_widgets.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {

// What the success steps need, taken when the submission starts so they run on after the page is gone.
struct RegisterSubmission {
    QPointer<RegisterPage> page;
    QPointer<AccessModel> accesses;
    QPointer<NodesStore> nodes;
    QPointer<Navigator> navigator;
    QString type;
    QString accountType;
    QString prev;
    QString rememberedName;
    QString password;
    // Outlive the page, which may be gone when the sign-up's dialog closes.
    RegionAdRequests &regionAds;
    ConfigRefresh &config;
};

namespace {

// The configuration may be this old after a sign-up.
constexpr auto kSubmitConfigMaxAge = std::chrono::seconds(60);
constexpr int kSuccessIconSize = 60;

QCoro::Task<> rememberSecurely(QString key, QString value)
{
    auto written = secureWrite(std::move(key), std::optional<QString>(std::move(value)));
    co_await written;
}

QCoro::Task<> nothingToRefresh() { co_return; }

// Refreshes after the new session, remembers the credentials for the login page, ends the busy state.
QCoro::Task<> finishAccountUpdate(std::shared_ptr<RegisterSubmission> submission, User user)
{
    RefreshConfigOptions options;
    options.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kSubmitConfigMaxAge);
    auto config = submission->config.refresh(options);
    QCoro::Task<> accesses = submission->accesses ? submission->accesses->refreshAccesses(user.token) : nothingToRefresh();
    detach(rememberSecurely(QStringLiteral("username"), submission->rememberedName));
    detach([](QString password) -> QCoro::Task<> {
        auto written = rememberPassword(std::move(password));
        co_await written;
    }(submission->password));
    co_await config;
    co_await accesses;
    if (!submission->page)
        co_return;
    submission->page->leaveBusy();
    if (submission->nodes)
        detach(submission->nodes->refreshNodes());
}

QCoro::Task<> showSuccessDialog(QPointer<RegisterPage> page, QString title, QString message, QString button)
{
    if (!page)
        co_return;
    AppDialogConfig config;
    config.icon = new IconView(icons::kSuccessCheck, kSuccessIconSize, Skin::current().accent());
    config.icon->setObjectName(QStringLiteral("successIcon"));
    config.title = std::move(title);
    config.message = std::move(message);
    config.buttonLabel = std::move(button);
    AsyncResult<QVariant> closed = showAppDialog(page, std::move(config));
    try {
        co_await closed;
    } catch (...) {
        // However it closed, the flow goes on.
        logCaught(QStringLiteral("Showing the sign-up success dialog"));
    }
}

// A route the return stops at: the first page, or a page named as the flow's starting page.
bool isReturnTarget(const Navigator &navigator, const Route *route, const QString &prev)
{
    return route == navigator.pages().first() || (!route->isPopup() && route->name() == prev);
}

// Closes every page above the one named `prev`, and that one too unless it is the first page.
void returnToStart(const RegisterSubmission &submission)
{
    Navigator *navigator = submission.navigator;
    if (!navigator || navigator->pages().isEmpty())
        return;
    while (!isReturnTarget(*navigator, navigator->topPage(), submission.prev))
        if (!navigator->popPage())
            return;
    navigator->popPage();
}

QCoro::Task<> onSignUpSuccess(std::shared_ptr<RegisterSubmission> submission, User user)
{
    detach(logAnalyticsEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), submission->accountType}}));
    if (submission->page && submission->nodes)
        detach(submission->nodes->dropNodeSelection());
    auto finished = finishAccountUpdate(submission, user);
    co_await finished;
    auto dialog = showSuccessDialog(submission->page, translate(QStringLiteral("register_success_title")),
                                    registerSuccessMessage(), translate(QStringLiteral("register_success_button")));
    co_await dialog;
    submission->regionAds.showRegionAd(QStringLiteral("signup"));
    returnToStart(*submission);
}

QString passwordSetMethod(const User &user)
{
    const std::optional<QString> name = user.name;
    if (isEmailAddress(name))
        return QStringLiteral("email - new pass");
    if (isPhoneNumber(name))
        return QStringLiteral("phone - new pass");
    return QStringLiteral("unknown - new pass");
}

QCoro::Task<> onPasswordSetSuccess(std::shared_ptr<RegisterSubmission> submission, User user)
{
    detach(logAnalyticsEvent(QStringLiteral("login"), {{QStringLiteral("method"), passwordSetMethod(user)}}));
    auto finished = finishAccountUpdate(submission, user);
    co_await finished;
    auto dialog = showSuccessDialog(submission->page, translate(QStringLiteral("pass_set_succuss_title")),
                                    translate(QStringLiteral("pass_set_succuss_msg")),
                                    translate(QStringLiteral("pass_set_succuss_button")));
    co_await dialog;
    returnToStart(*submission);
}

// The devices of a password set whose sign-in met the device limit; none for any other failure.
std::optional<QList<QJsonObject>> devicesAtLimit(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const PasswordSetAtDeviceLimit &limit) {
        return limit.devices();
    } catch (...) {
        // Any other failure is not the device limit: the caller shows it as it is.
    }
    return std::nullopt;
}

// The sign-in of the device page after a password set: in the chosen device's place, then the steps of a
// password set that signed in at once.
QCoro::Task<> signInAfterPasswordSet(std::shared_ptr<RegisterSubmission> submission, QPointer<UserModel> users,
                                     QString name, std::optional<QString> tid)
{
    if (!users)
        co_return;
    const LoadingOverlayController overlay = newLoadingOverlayController();
    if (submission->page)
        showLoadingOverlay(overlay, submission->page);
    const std::optional<QString> sentTid = tid && !tid->isEmpty() ? tid : std::nullopt;
    auto userSettling = settled(users->signIn(name, submission->password, sentTid));
    auto userOutcome = co_await userSettling;
    std::optional<User> user = std::move(userOutcome.value);
    std::exception_ptr failure = userOutcome.failure;
    dismissLoadingOverlay(overlay);
    if (user) {
        auto finished = onPasswordSetSuccess(submission, *user);
        co_await finished;
    } else if (failure && submission->page) {
        showSigninFailure(submission->page, translate(QStringLiteral("login_failed")),
                          errorMessageOf(failure).value_or(QString()), QStringLiteral("loginFailedDialog"));
    }
}

// The password is set but the account has no free device place: the user hears that the password was set,
// then gives up a device's place on the device page, as after the login page's device check.
QCoro::Task<> continueAtDeviceLimit(std::shared_ptr<RegisterSubmission> submission, QPointer<UserModel> users,
                                    QString name, QList<QJsonObject> devices, QString limitText)
{
    if (!submission->page)
        co_return;
    submission->page->leaveBusy();
    auto dialog = showSuccessDialog(submission->page, translate(QStringLiteral("pass_set_succuss_title")), limitText,
                                    translate(QStringLiteral("continue_btn")));
    co_await dialog;
    if (!submission->page)
        co_return;
    QVariantList tokens;
    for (const QJsonObject &device : std::as_const(devices))
        tokens.append(device.toVariantMap());
    LoginCallback login{[submission, users, name](std::optional<QString> tid) {
        return signInAfterPasswordSet(submission, users, name, std::move(tid));
    }};
    openRoute(QStringLiteral("unbind"), submission->page,
              {.params = QVariantMap{{QStringLiteral("tokens"), tokens},
                                     {QStringLiteral("login"), QVariant::fromValue(login)}}});
}

}  // namespace

void RegisterPage::enterBusy()
{
    m_state.submitting = true;
    m_progress->forward();
}

void RegisterPage::leaveBusy()
{
    m_state.submitting = false;
    m_progress->reverse();
}

QCoro::Task<> RegisterPage::submitRegisterPage()
{
    if (m_state.submitting)
        co_return;
    QPointer<UserModel> users = m_users;
    enterBusy();
    if (m_args.isPassSet()) {
        auto submitted = submitPasswordSet(users);
        co_await submitted;
    } else {
        auto submitted = submitSignUp(users);
        co_await submitted;
    }
}

QCoro::Task<> RegisterPage::submitSignUp(QPointer<UserModel> users)
{
    QPointer<RegisterPage> self(this);
    if (!m_state.launchChannel) {
        auto captured = captureLaunchParams();
        co_await captured;
        if (!self)
            co_return;
        const QHash<QString, QString> &launch = LaunchParams::values();
        if (launch.contains(QStringLiteral("channel")))
            m_state.launchChannel = launch.value(QStringLiteral("channel"));
    }
    if (!users) {
        onSubmitFailed(std::make_exception_ptr(MessageException(translate(QStringLiteral("register_failed")))));
        co_return;
    }
    SignUpRequest request;
    request.kind = m_state.accountType;
    request.name = currentAccountText(m_state);
    request.password = m_state.passwordText;
    request.code = m_state.codeText.trimmed();
    request.invitationCode = m_state.referralText.trimmed();
    request.newsletter = m_state.newsletterChecked;
    request.signupChannel = m_state.launchChannel;

    auto submission = std::make_shared<RegisterSubmission>(
        RegisterSubmission{self, m_accesses, m_nodes, Navigator::of(this), m_args.type, m_state.accountType, m_args.prev,
                           rememberedAccountName(m_state), m_state.passwordText, m_regionAds, m_config});
    auto userSettling = settled(users->signUp(std::move(request)));
    auto userOutcome = co_await userSettling;
    std::optional<User> user = std::move(userOutcome.value);
    std::exception_ptr failure = userOutcome.failure;
    if (user) {
        auto finished = onSignUpSuccess(submission, *user);
        co_await finished;
    } else if (failure && self) {
        onSubmitFailed(failure);
    }
}

QCoro::Task<> RegisterPage::submitPasswordSet(QPointer<UserModel> users)
{
    QPointer<RegisterPage> self(this);
    if (!users) {
        onSubmitFailed(std::make_exception_ptr(MessageException(translate(QStringLiteral("pass_set_failed")))));
        co_return;
    }
    auto submission = std::make_shared<RegisterSubmission>(
        RegisterSubmission{self, m_accesses, m_nodes, Navigator::of(this), m_args.type, m_state.accountType, m_args.prev,
                           rememberedAccountName(m_state), m_state.passwordText, m_regionAds, m_config});
    const QString name = m_state.accountText.trimmed();
    auto userSettling = settled(users->changePassword(name, m_state.passwordText, m_state.codeText.trimmed()));
    auto userOutcome = co_await userSettling;
    std::optional<User> user = std::move(userOutcome.value);
    std::exception_ptr failure = userOutcome.failure;
    if (user) {
        auto finished = onPasswordSetSuccess(submission, *user);
        co_await finished;
    } else if (std::optional<QList<QJsonObject>> devices = devicesAtLimit(failure)) {
        auto continued = continueAtDeviceLimit(submission, users, name, std::move(*devices),
                                               errorMessageOf(failure).value_or(QString()));
        co_await continued;
    } else if (failure && self) {
        onSubmitFailed(failure);
    }
}

void RegisterPage::onSubmitFailed(std::exception_ptr error)
{
    leaveBusy();
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = translate(m_args.isPassSet() ? QStringLiteral("pass_set_failed") : QStringLiteral("register_failed"));
    config.titleColor = kFailureRed;
    config.message = errorMessageOf(error).value_or(QString());
    showAppDialog(this, std::move(config));
}

}  // namespace mirrow::app
