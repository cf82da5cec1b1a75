#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <exception>

#include <qcoro/qcorotask.h>

#include "code_countdown.h"
#include "register_page_state.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

#include "config/config_refresh.h"

namespace mirrow::app {

class AccessModel;
class AsyncButton;
class CaptchaView;
class CheckboxRow;
class NodesStore;
class PasswordField;
class ProgressController;
class RegionAdRequests;
class UserModel;
struct User;

// The second step of sign-up and of the password reset (route "register"): it shows the account the code
// page asked a code for (not editable here), takes the password, the code and, for a sign-up, a referral
// code and the newsletter choice, and submits the sign-up or the new password. A user-name account gets
// a captcha picture in place of the resend button. Success signs the user in and returns to `prev`.
class RegisterPage : public QWidget {
    Q_OBJECT
public:
    // `regionAds`: where a sign-up asks for the "signup" ad.
    RegisterPage(RegionAdRequests &regionAds, ConfigRefresh &config, RegisterPageArgs args, QWidget *parent = nullptr);
    ~RegisterPage() override;

    const RegisterPageArgs &args() const { return m_args; }
    const RegisterPageState &state() const { return m_state; }
    CodeCountdown &countdown() { return m_countdown; }

    // The fields and controls, for the tests that drive the page as a user does.
    QWidget *accountField() const { return m_accountField; }
    PasswordField *passwordField() const { return m_password; }
    QLineEdit *codeField() const { return m_code; }
    QLineEdit *referralField() const { return m_referral; }
    CheckboxRow *newsletterRow() const { return m_newsletter; }
    QAbstractButton *resendButton() const { return m_resend; }
    CaptchaView *captcha() const { return m_captcha; }
    QToolButton *reloadButton() const { return m_reload; }
    AsyncButton *submitButton() const { return m_submit; }

    // --- Code requests ---
    // Asks for another code (or captcha) for the account; completes when the request has finished.
    QCoro::Task<> resendCode();
    void startResendCountdown();

    // --- Submission ---
    // Signs up or sets the password; nothing while a submission runs.
    QCoro::Task<> submitRegisterPage();
    // The busy state: the submit button shrinks to its spinner and further submissions do nothing.
    void enterBusy();
    void leaveBusy();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Layout.
    QWidget *buildBody();
    QWidget *buildAccountField();
    QWidget *buildRegisterUsernameField();
    QWidget *buildRegisterPhoneField();
    QWidget *buildRegisterEmailField();
    QWidget *buildCaptchaRow();
    QWidget *buildCodeEntry();
    QWidget *buildSignUpExtras();
    void replaceAccountField();
    // Writes the state into the widgets (texts, visibility, enabled state).
    void refresh();
    void refreshTexts();
    void refreshResendButton();
    void refreshCaptcha();

    // Start-up and the configuration refresh.
    void attachStores();
    QCoro::Task<> start();
    void applyConfig();

    // Code request results.
    void onResendSucceeded(const QJsonObject &data);
    void onResendFailed(std::exception_ptr error);

    // Submission.
    QCoro::Task<> submitSignUp(QPointer<UserModel> users);
    QCoro::Task<> submitPasswordSet(QPointer<UserModel> users);
    void onSubmitFailed(std::exception_ptr error);

    RegionAdRequests &m_regionAds;
    ConfigRefresh &m_config;
    RegisterPageArgs m_args;
    RegisterPageState m_state;
    CodeCountdown m_countdown;
    QString m_shownAccountType;

    QPointer<UserModel> m_users;
    QPointer<AccessModel> m_accesses;
    QPointer<NodesStore> m_nodes;

    ProgressController *m_progress;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_accountLabel = nullptr;
    QVBoxLayout *m_accountSlot = nullptr;
    QWidget *m_accountField = nullptr;
    QLabel *m_passwordLabel = nullptr;
    PasswordField *m_password = nullptr;
    QLabel *m_codeLabel = nullptr;
    QWidget *m_captchaRow = nullptr;
    CaptchaView *m_captcha = nullptr;
    QToolButton *m_reload = nullptr;
    QLineEdit *m_code = nullptr;
    QWidget *m_codeColumn = nullptr;
    QLabel *m_codeNotReceived = nullptr;
    QAbstractButton *m_resend = nullptr;
    QWidget *m_signUpExtras = nullptr;
    QLabel *m_referralLabel = nullptr;
    QLineEdit *m_referral = nullptr;
    CheckboxRow *m_newsletter = nullptr;
    AsyncButton *m_submit = nullptr;
};

}  // namespace mirrow::app
