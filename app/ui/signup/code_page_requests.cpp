// The code page's requests: the verification code with the dialogs that tell its outcome, and the user-name
// suggestions.
#include <QJsonObject>

#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "code_page.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

// The refusal that means enough codes are on their way: the next step opens as if one was sent now.
const QString kOverLimit = QStringLiteral("over limit");
constexpr int kSuccessIconSize = 60;

}  // namespace

void CodePage::submitCodePage()
{
    const QString account = m_state.currentAccountText().value_or(QString());
    if (m_state.codeSentFor.value(account, false) && !m_state.inputChangedSinceCode) {
        openRegisterStep();
        return;
    }
    if (m_state.codeRequestBusy)
        return;
    detach(requestCode());
}

void CodePage::chooseAccountMethod(const QString &method)
{
    if (method == kUsernameMethod && m_state.usernameSuggestions.isEmpty() && m_state.usernameSuggestionsOffered) {
        // One suggestion request at a time, and none while a code request runs.
        if (!m_state.codeRequestBusy)
            detach(fetchUsernameSuggestions());
        return;
    }
    m_state.chooseMethodDirectly(method);
    refresh();
}

void CodePage::enterBusy(ProgressController *progress)
{
    m_state.codeRequestBusy = true;
    refresh();
    progress->forward();
}

void CodePage::leaveBusy(ProgressController *progress)
{
    m_state.codeRequestBusy = false;
    refresh();
    progress->reverse();
}

QCoro::Task<> CodePage::requestCode()
{
    QPointer<CodePage> self(this);
    enterBusy(m_mainProgress);
    const QString account = m_state.currentAccountText().value_or(QString());
    QPointer<UserModel> users = m_users;
    if (!users) {
        leaveBusy(m_mainProgress);
        co_return;
    }
    const std::optional<QString> kind =
        m_state.isPasswordReset() ? std::nullopt : std::optional<QString>(m_state.accountMethod);
    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    try {
        reply = co_await users->sendVerificationCode(m_state.args().type, account, kind, std::nullopt);
    } catch (const FlowDropped &) {
        // The model handled an ended session itself: the request is over all the same.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (reply)
        detach(onCodeSent(account, *reply));
    else if (failure)
        onCodeRequestFailed(account, failure);
    else
        leaveBusy(m_mainProgress);
}

QCoro::Task<> CodePage::onCodeSent(QString account, QJsonObject reply)
{
    QPointer<CodePage> self(this);
    leaveBusy(m_mainProgress);
    m_state.codeSentFor.insert(account, true);
    m_state.inputChangedSinceCode = false;
    refresh();

    const QString &method = m_state.accountMethod;
    const QString &type = m_state.args().type;
    const QString contactType = codeContactType(reply, method);
    const Placeholders placeholders{
        {QStringLiteral("contact"), reply.value(QLatin1String("contact")).toString()},
        {QStringLiteral("contact_type"), translateFirst(code_page_keys::contactTypeLabel(contactType), QString())}};
    const QString message = translateFirst(code_page_keys::successMessage(method, type), QString(), placeholders);
    if (!message.isEmpty()) {
        AppDialogConfig config;
        config.icon = new IconView(icons::kSuccessCheck, kSuccessIconSize, Skin::current().accent());
        config.title = translateFirst(code_page_keys::successTitle(method, type), QString());
        config.message = message;
        AsyncResult<QVariant> closed = showAppDialog(this, std::move(config));
        try {
            co_await closed;
        } catch (...) {
            // However it closed, the next step follows.
            logCaught(QStringLiteral("Showing the code-sent dialog"));
        }
        if (!self)
            co_return;
    }
    openRegisterStep();
}

void CodePage::onCodeRequestFailed(const QString &account, std::exception_ptr error)
{
    leaveBusy(m_mainProgress);
    const QString text = errorMessageOf(error).value_or(QString());
    if (text == kOverLimit) {
        openRegisterStep();
        return;
    }
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = translateFirst(code_page_keys::failureTitle(m_state.accountMethod, m_state.args().type));
    config.titleColor = kFailureRed;
    config.message = text;
    // Not waited for: the page stays usable behind it.
    showAppDialog(this, std::move(config));
    m_state.codeSentFor.insert(account, false);
    refresh();
}

QCoro::Task<> CodePage::fetchUsernameSuggestions()
{
    QPointer<CodePage> self(this);
    enterBusy(m_usernameProgress);
    QPointer<UserModel> users = m_users;
    std::optional<QStringList> names;
    if (users) {
        try {
            names = co_await users->suggestUsernames();
        } catch (...) {
            // A failed request falls back to a name of one's own, without a message: the suggestions are a help.
            logCaught(QStringLiteral("Fetching user name suggestions"));
        }
    }
    if (!self)
        co_return;
    leaveBusy(m_usernameProgress);
    if (names)
        m_state.applySuggestions(*names);
    else
        m_state.applySuggestionFailure();
    refresh();
}

}  // namespace mirrow::app
