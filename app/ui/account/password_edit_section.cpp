/*
 * Sets a new account password and then updates the copy remembered for the login page. The button
 * and Enter in the field both lead to submitNewPassword(), which marks the section busy and starts
 * resetPasswordTo() as a detached coroutine. On success finishPasswordChange() starts the storing
 * and shows the dialog, and closeAfterChange() empties the form once the write is done. Because
 * the section can be destroyed while a request runs, the coroutines reach it through a QPointer.
 */
#include "password_edit_section.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/signin/password_field.h"

namespace mirrow::app {
namespace {

// Tried in this order: the password's own title first, then the general one.
const QStringList kPasswordFailureTitleKeys{QStringLiteral("password_update_failed_title"), QStringLiteral("update_failed_title")};

// Replaces the login page's remembered password, then closes the form when the section is still there. The
// password is stored even when the page was left before the change ended.
void storeNewPassword(QPointer<PasswordEditSection> section, QString password)
{
    // The lambda captures nothing and takes its data as by-value parameters, because those are
    // kept in the coroutine's frame. Captures would live in the temporary lambda object, which is
    // gone by the time the coroutine resumes.
    detach([](QPointer<PasswordEditSection> form, QString stored) -> QCoro::Task<> {
        auto write = rememberPassword(stored);
        co_await write;
        if (form)
            form->closeAfterChange();
    }(std::move(section), std::move(password)));
}

}  // namespace

PasswordEditSection::PasswordEditSection(QWidget *parent)
    : EditSection(parent), m_confirmProgress(new ProgressController(kActionRunMs, this))
{
    setObjectName(QStringLiteral("passwordEditSection"));
    PasswordFieldOptions options;
    options.onSubmit = [this] { submitNewPassword(); };
    options.onToggle = [this] {
        // The section owns the visibility flag; the field only receives it in refreshForm(), so
        // that a reset can hide the password again.
        m_passwordVisible = !m_passwordVisible;
        refresh();
    };
    m_newPassword = buildPasswordField(std::move(options), form());
    formLayout()->addWidget(m_newPassword);
    m_confirmButton = actionButton(QStringLiteral("confirm_change"), m_confirmProgress, [this] { submitNewPassword(); });
    m_confirmButton->setObjectName(QStringLiteral("confirmChangeButton"));
    formLayout()->addWidget(m_confirmButton, 0, Qt::AlignHCenter);
    refresh();
}

QString PasswordEditSection::titleText() const { return translate(QStringLiteral("password")); }

QString PasswordEditSection::currentValue() const { return QString::fromLatin1(kMaskedPassword); }

QString PasswordEditSection::descriptionText() const { return translate(QStringLiteral("pass_edit_desc")); }

QWidget *PasswordEditSection::firstField() const { return m_newPassword->lineEdit(); }

void PasswordEditSection::refreshForm()
{
    m_newPassword->setShowPassword(m_passwordVisible);
    m_newPassword->lineEdit()->setPlaceholderText(translateFirst(
        {QStringLiteral("placeholder_pass_new"), QStringLiteral("placeholder_pass_pass_set"), QStringLiteral("placeholder_pass")},
        QString()));
}

void PasswordEditSection::resetEditForm()
{
    // setEditing(false) stays last: its refresh passes the cleared visibility flag on to the field
    // and hides the form.
    leaveBusy(m_confirmProgress);
    m_newPassword->lineEdit()->clear();
    m_passwordVisible = false;
    setEditing(false);
}

void PasswordEditSection::closeAfterChange()
{
    resetEditForm();
}

void PasswordEditSection::submitNewPassword()
{
    // Enter in the field can arrive while a request is running, so the busy flag keeps a second
    // one from starting. Without a user model there is nothing to send through.
    if (busy() || !users())
        return;
    // Comes before the coroutine starts, since a request that ends at once would otherwise call
    // leaveBusy() first and leave the section busy.
    enterBusy(m_confirmProgress);
    // Sent and stored exactly as typed: spaces at the ends belong to the password.
    const QString password = m_newPassword->text();
    detach(resetPasswordTo(password));
}

QCoro::Task<> PasswordEditSection::resetPasswordTo(QString password)
{
    QPointer<PasswordEditSection> self(this);
    QPointer<UserModel> users = this->users();
    // The outcome is recorded and handled after the try block, so the busy state ends before a
    // dialog opens, whichever way the request went. After FlowDropped, failure is null and changed
    // is false, so neither branch below runs.
    std::exception_ptr failure;
    bool changed = false;
    try {
        co_await users->resetPassword(password);
        changed = true;
    } catch (const FlowDropped &) {
        // The session ended meanwhile: its own dialog tells the user.
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->leaveBusy(self->m_confirmProgress);
    if (failure) {
        if (self)
            self->showEditFailure(failure, kPasswordFailureTitleKeys);
    } else if (changed) {
        if (self)
            self->finishPasswordChange(password);
        else
            storeNewPassword(nullptr, password);
    }
}

void PasswordEditSection::finishPasswordChange(const QString &password)
{
    // The form keeps the new password until the login page's copy is replaced.
    storeNewPassword(this, password);
    // Does not wait for the write, which runs detached; the dialog may be open before the form
    // closes.
    showSuccessDialog(QStringLiteral("password_update_success_title"), QStringLiteral("password_update_success_msg"));
}

}  // namespace mirrow::app
