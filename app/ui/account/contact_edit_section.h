#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/user.h"
#include "edit_section.h"

class QLineEdit;

namespace mirrow::app {

class CodeCountdown;
class CodeEntryRow;
class PasswordField;

// A section that changes a contact of the account ("email" or "phone") in two steps: the new contact and
// the account password ask for a code (a 60 s countdown before another), then the code confirms the change.
// The section's own fields stand at the top of the form, then the password field, then the send-code
// button, or once a code was sent the code entry row and the confirm button.
class ContactEditSection : public EditSection {
    Q_OBJECT
public:
    const QString &kind() const { return m_kind; }
    bool codeSent() const { return m_codeSent; }
    bool passwordVisible() const { return m_passwordVisible; }
    CodeCountdown *countdown() const { return m_countdown; }
    PasswordField *passwordField() const { return m_password; }
    AsyncButton *sendCodeButton() const { return m_sendButton; }
    AsyncButton *confirmButton() const { return m_confirmButton; }
    CodeEntryRow *codeRow() const { return m_codeRow; }
    QLineEdit *codeField() const;

    // Asks for a code for the contact in the form (the countdown starts at once, whatever the answer).
    void sendChangeCode();
    // Confirms the change with the code in the form.
    void confirmChange();

protected:
    ContactEditSection(QString kind, QWidget *parent);

    // The contact to send, and for e-mail the repeated entry it must equal.
    virtual std::optional<QString> contactToSend() const = 0;
    virtual std::optional<QString> confirmContactToSend() const { return std::nullopt; }
    // Empties the section's own fields.
    virtual void clearContactFields() = 0;
    virtual void refreshContactFields() {}

    // Puts one of the section's own fields above the password field, in the order of the calls.
    void addContactField(QWidget *field);
    void focusPassword();

    void resetEditForm() override;
    void refreshForm() override;
    QString currentValue() const override;

private:
    QCoro::Task<> sendCodeTo(std::optional<QString> contact, QString password, std::optional<QString> confirmContact);
    QCoro::Task<> confirmWith(QString code, QString contact, QString password);
    void finishChange(const std::optional<User> &refreshed);
    void showCodeFailure(std::exception_ptr error);
    void passwordSubmitted();

    QString m_kind;
    int m_contactFields = 0;
    bool m_codeSent = false;
    bool m_passwordVisible = false;
    CodeCountdown *m_countdown;
    ProgressController *m_sendProgress;
    ProgressController *m_confirmProgress;
    PasswordField *m_password;
    AsyncButton *m_sendButton;
    CodeEntryRow *m_codeRow;
    AsyncButton *m_confirmButton;
};

}  // namespace mirrow::app
