#pragma once

#include "contact_edit_section.h"

namespace mirrow::app {

class EmailCompletionField;

// The account's e-mail address: the new address typed twice (each with domain completion) and the account
// password ask for a code sent to the new address; the code confirms the change, after which the login
// page remembers the account's name.
class EmailEditSection : public ContactEditSection {
    Q_OBJECT
public:
    explicit EmailEditSection(QWidget *parent = nullptr);

    EmailCompletionField *newEmailField() const { return m_newEmail; }
    EmailCompletionField *confirmEmailField() const { return m_confirmEmail; }
    // Once on, the field shows its error text.
    bool validatesNewEmail() const { return m_validateNew; }
    bool validatesConfirm() const { return m_validateConfirm; }

    void sendEmailChangeCode() { sendChangeCode(); }
    void confirmEmailChange() { confirmChange(); }

protected:
    QString titleText() const override;
    QString descriptionText() const override;
    QWidget *firstField() const override;
    std::optional<QString> contactToSend() const override;
    std::optional<QString> confirmContactToSend() const override;
    void clearContactFields() override;
    void refreshContactFields() override;

private:
    EmailCompletionField *m_newEmail;
    EmailCompletionField *m_confirmEmail;
    bool m_validateNew = false;
    bool m_validateConfirm = false;
};

}  // namespace mirrow::app
