#pragma once

#include <qcoro/qcorotask.h>

#include "edit_section.h"

namespace mirrow::app {

class PasswordField;

// The account's password, set anew in one step with the session token: no current password, no code.
// After a change the login page's remembered password is replaced; the form closes once that is stored.
class PasswordEditSection : public EditSection {
    Q_OBJECT
public:
    // What the card shows in place of the password, whatever it is.
    static constexpr const char *kMaskedPassword = "***********";

    explicit PasswordEditSection(QWidget *parent = nullptr);

    PasswordField *newPasswordField() const { return m_newPassword; }
    AsyncButton *confirmButton() const { return m_confirmButton; }
    bool passwordVisible() const { return m_passwordVisible; }

    void submitNewPassword();
    // The form closes once the new password is stored for the login page.
    void closeAfterChange();

protected:
    QString titleText() const override;
    QString currentValue() const override;
    QString descriptionText() const override;
    QWidget *firstField() const override;
    void resetEditForm() override;
    void refreshForm() override;

private:
    QCoro::Task<> resetPasswordTo(QString password);
    void finishPasswordChange(const QString &password);

    bool m_passwordVisible = false;
    ProgressController *m_confirmProgress;
    PasswordField *m_newPassword;
    AsyncButton *m_confirmButton;
};

}  // namespace mirrow::app
