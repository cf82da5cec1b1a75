// The register page's code requests: another code (or a new captcha picture for a user name), the
// countdown that spaces the requests, and the dialogs of their outcome.
#include <QLabel>

#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "register_page.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
void RegisterPage::startResendCountdown() { m_countdown.start(resendCountdownSeconds(m_state.accountType)); }

QCoro::Task<> RegisterPage::resendCode()
{
    startResendCountdown();
    m_state.captchaLoading = true;
    refreshCaptcha();
    QPointer<UserModel> users = m_users;
    if (!users) {
        // Without the account state there is nobody to ask; the page stays usable.
        onResendFailed(std::make_exception_ptr(std::runtime_error("no account state")));
        co_return;
    }
    QPointer<RegisterPage> self(this);
    const std::optional<QString> kind = m_args.isPassSet() ? std::nullopt : std::optional<QString>(m_state.accountType);
    std::optional<QJsonObject> data;
    std::exception_ptr failure;
    try {
        data = co_await users->sendVerificationCode(m_args.type, currentAccountText(m_state).value_or(QString()), kind,
                                                    true);
    } catch (const FlowDropped &) {
        // The model went away with the page's account state: nothing is left to show.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        onResendFailed(failure);
    else if (data)
        onResendSucceeded(*data);
}

void RegisterPage::onResendSucceeded(const QJsonObject &data)
{
    m_state.captchaLoading = false;
    refreshCaptcha();
    const QString message = codeSentMessage(data, m_args.type, m_state.accountType);
    if (message.isEmpty())
        return;
    AppDialogConfig config;
    config.title = codeSentTitle(m_args.type, m_state.accountType);
    config.message = message;
    showAppDialog(this, std::move(config));
}

void RegisterPage::onResendFailed(std::exception_ptr error)
{
    m_state.captchaLoading = false;
    refreshCaptcha();
    const bool overLimit = showCodeRequestFailure(this, error, codeSendFailedTitle(m_args.type, m_state.accountType));
    if (!overLimit)
        m_countdown.cancel();
}

}  // namespace mirrow::app
