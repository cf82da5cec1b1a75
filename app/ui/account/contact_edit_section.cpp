/*
 * Runs a contact change in two steps: the password and the new contact request a code, then the
 * code confirms the change. m_codeSent tells which step is shown, and refreshForm derives the
 * visible parts from it. Each step starts a detached coroutine with values read from the form
 * beforehand, and after the wait the section is touched only if it still exists. The busy check at
 * the start of both steps keeps a send and a confirmation from overlapping, and resetEditForm
 * returns everything to the first step.
 */
#include "contact_edit_section.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "api/auth/credential_rules.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "ui/signup/code_countdown.h"
#include "code_entry_row.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "remembered_name.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/signin/password_field.h"

namespace mirrow::app {
namespace {

QStringList codeFailureTitleKeys(const QString &kind)
{
    // Ordered from the most specific key to the most general; for "email" the list runs
    // edit_email_code_send_failed, edit_code_send_failed, email_code_send_failed,
    // code_send_failed.
    return {QStringLiteral("edit_") + kind + QStringLiteral("_code_send_failed"), QStringLiteral("edit_code_send_failed"),
            kind + QStringLiteral("_code_send_failed"), QStringLiteral("code_send_failed")};
}

QStringList confirmFailureTitleKeys(const QString &kind)
{
    return {kind + QStringLiteral("_update_failed_title"), QStringLiteral("update_failed_title")};
}

// The login page fills in the account's new name even when this page was left before the change ended.
void rememberInBackground(std::optional<QString> accountName)
{
    // The name is a parameter, not a capture, so it lives in the coroutine's frame after this
    // function has returned.
    detach([](std::optional<QString> name) -> QCoro::Task<> {
        auto write = rememberSignInName(std::move(name));
        co_await write;
    }(std::move(accountName)));
}

}  // namespace

ContactEditSection::ContactEditSection(QString kind, QWidget *parent)
    : EditSection(parent),
      m_kind(std::move(kind)),
      m_countdown(new CodeCountdown(this)),
      m_sendProgress(new ProgressController(kActionRunMs, this)),
      m_confirmProgress(new ProgressController(kActionRunMs, this))
{
    PasswordFieldOptions options;
    options.onSubmit = [this] { passwordSubmitted(); };
    // The toggle changes only the flag; refreshForm is what carries it over to the field.
    options.onToggle = [this] {
        m_passwordVisible = !m_passwordVisible;
        refresh();
    };
    m_password = buildPasswordField(std::move(options), form());
    formLayout()->addWidget(m_password);

    m_sendButton = actionButton(QStringLiteral("code_send"), m_sendProgress, [this] { sendChangeCode(); });
    m_sendButton->setObjectName(QStringLiteral("sendCodeButton"));
    formLayout()->addWidget(m_sendButton, 0, Qt::AlignHCenter);

    m_codeRow = new CodeEntryRow(form());
    // Enter in the code field and the confirm button share confirmChange, as the send button and
    // the resend button share sendChangeCode, so the busy check covers both ways in.
    connect(m_codeRow, &CodeEntryRow::submitted, this, &ContactEditSection::confirmChange);
    connect(m_codeRow, &CodeEntryRow::resendPressed, this, &ContactEditSection::sendChangeCode);
    formLayout()->addWidget(m_codeRow);

    m_confirmButton = actionButton(QStringLiteral("confirm_change"), m_confirmProgress, [this] { confirmChange(); });
    m_confirmButton->setObjectName(QStringLiteral("confirmChangeButton"));
    formLayout()->addWidget(m_confirmButton, 0, Qt::AlignHCenter);

    // A countdown step repaints the code row alone, not the whole form.
    connect(m_countdown, &CodeCountdown::changed, this, [this] { m_codeRow->refresh(m_countdown->secondsLeft()); });
}

QLineEdit *ContactEditSection::codeField() const { return m_codeRow->codeField(); }

// Inserts at the count of fields added so far, so contact fields keep the order of the calls and
// push the password and the buttons down.
void ContactEditSection::addContactField(QWidget *field)
{
    field->setParent(form());
    formLayout()->insertWidget(m_contactFields++, field);
}

void ContactEditSection::focusPassword() { m_password->lineEdit()->setFocus(Qt::OtherFocusReason); }

QString ContactEditSection::currentValue() const
{
    const std::optional<User> user = users() ? users()->user() : std::nullopt;
    const std::optional<QString> &contact = user ? (m_kind == kPhoneKind ? user->phone : user->email) : std::nullopt;
    // An unset contact and an empty one are shown alike.
    return contact && !contact->isEmpty() ? *contact : translate(QStringLiteral("not_applicable"));
}

// Before a code is sent the send button shows; afterwards the code row and the confirm button take
// its place.
void ContactEditSection::refreshForm()
{
    m_password->setShowPassword(m_passwordVisible);
    m_password->lineEdit()->setPlaceholderText(translate(QStringLiteral("placeholder_pass"), QString()));
    m_sendButton->setVisible(!m_codeSent);
    m_codeRow->setVisible(m_codeSent);
    m_confirmButton->setVisible(m_codeSent);
    m_codeRow->refresh(m_countdown->secondsLeft());
    refreshContactFields();
}

void ContactEditSection::resetEditForm()
{
    // Both controllers are released, whichever step was running. The flags are cleared before
    // setEditing, so a redraw it leads to already finds the first step.
    leaveBusy(m_sendProgress);
    leaveBusy(m_confirmProgress);
    m_countdown->stop();
    clearContactFields();
    m_password->lineEdit()->clear();
    codeField()->clear();
    m_passwordVisible = false;
    m_codeSent = false;
    setEditing(false);
}

// Enter in the password field requests a code only in the first step. Once one was sent it just
// moves to the code field, so it cannot trigger another send.
void ContactEditSection::passwordSubmitted()
{
    if (!m_codeSent) {
        sendChangeCode();
        return;
    }
    codeField()->setFocus(Qt::OtherFocusReason);
}

void ContactEditSection::sendChangeCode()
{
    if (busy() || !users())
        return;
    // The wait starts with the request, not with its answer, and comes after the busy check so
    // that a refused press does not restart it. showCodeFailure ends it early where a retry is
    // allowed.
    m_countdown->start();
    enterBusy(m_sendProgress);
    detach(sendCodeTo(contactToSend(), m_password->text().trimmed(), confirmContactToSend()));
}

QCoro::Task<> ContactEditSection::sendCodeTo(std::optional<QString> contact, QString password,
                                             std::optional<QString> confirmContact)
{
    // Taken before the wait, since the section may be deleted while the request runs; nothing of
    // it may be used afterwards until this pointer is checked.
    QPointer<ContactEditSection> self(this);
    QPointer<UserModel> users = this->users();
    std::exception_ptr failure;
    // Tells a third outcome apart: after FlowDropped there is neither a failure nor a sent code,
    // so the form stays in its present step without a message.
    bool sent = false;
    try {
        co_await users->sendContactCode(std::move(contact), m_kind, std::move(password), std::move(confirmContact));
        sent = true;
    } catch (const FlowDropped &) {
        // The session ended meanwhile: its own dialog tells the user.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    leaveBusy(m_sendProgress);
    if (failure) {
        showCodeFailure(failure);
        co_return;
    }
    if (!sent)
        co_return;
    m_codeSent = true;
    refresh();
    // The code field was hidden until the refresh above, so focus waits for the next frame.
    // m_codeSent is checked again because a reset in between hides the field.
    afterFrame([self] {
        if (self && self->m_codeSent)
            self->codeField()->setFocus(Qt::OtherFocusReason);
    });
}

void ContactEditSection::confirmChange()
{
    if (busy() || !users())
        return;
    enterBusy(m_confirmProgress);
    detach(confirmWith(codeField()->text().trimmed(), contactToSend().value_or(QString()), m_password->text().trimmed()));
}

// Carries on after the section is gone: the account has changed by then, so the new name is still
// remembered, while dialogs and form updates are skipped.
QCoro::Task<> ContactEditSection::confirmWith(QString code, QString contact, QString password)
{
    QPointer<ContactEditSection> self(this);
    QPointer<UserModel> users = this->users();
    const QString kind = m_kind;
    // Stays empty when the flow is dropped; with no failure either, only the busy state is left
    // and the form keeps its input.
    std::optional<User> refreshed;
    std::exception_ptr failure;
    try {
        refreshed = co_await users->confirmContactVerification(std::move(code), std::move(contact), kind,
                                                                std::move(password));
    } catch (const FlowDropped &) {
        // The session ended meanwhile: its own dialog tells the user.
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        leaveBusy(m_confirmProgress);
    if (failure) {
        if (self)
            showEditFailure(failure, confirmFailureTitleKeys(kind));
    } else if (refreshed) {
        // finishChange remembers the name itself, so either branch does it once.
        if (self)
            finishChange(refreshed);
        else
            rememberInBackground(refreshed->name);
    }
}

void ContactEditSection::finishChange(const std::optional<User> &refreshed)
{
    // Reset first, so the form behind the success dialog is already back at its first step with
    // the password and the code cleared.
    resetEditForm();
    showSuccessDialog(m_kind + QStringLiteral("_update_success_title"), m_kind + QStringLiteral("_update_success_msg"));
    if (refreshed)
        rememberInBackground(refreshed->name);
}

void ContactEditSection::showCodeFailure(std::exception_ptr error)
{
    // This call both shows the failure and returns whether it was the "over limit" one.
    const bool overLimit = showEditFailure(error, codeFailureTitleKeys(m_kind));
    // A refused request may be tried again at once; after "over limit" the wait stands.
    if (!overLimit)
        m_countdown->cancel();
}

}  // namespace mirrow::app
