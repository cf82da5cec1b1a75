#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

#include "config/config_refresh.h"

namespace mirrow::app {

class AsyncButton;
class EmailCompletionField;
class PageFrame;
class PasswordField;
class ProgressController;
class RegionAdRequests;
class UserModel;

// What the route "login" is opened with.
struct LoginPageArgs {
    // Shown in the account field and the password field instead of the remembered ones.
    std::optional<QString> name;
    std::optional<QString> password;
    // The route that opened the page; a sign-in closes the pages down to and including it.
    QString prev = QStringLiteral("login");
};

// The sign-in page: account and password (the last account that passed the device check is filled in
// again), links to user-name recovery, password reset and sign-up, and the sign-in itself, which leads to
// the device page when the account has no free device slot.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    // `regionAds`: where a sign-in asks for the "login" ad.
    LoginPage(RegionAdRequests &regionAds, ConfigRefresh &config, LoginPageArgs args = {}, QWidget *parent = nullptr);
    ~LoginPage() override;

    // The sign-in action of the button, Enter in the password field and Enter on the button.
    void submitLogin();
    // Signs in with the fields' texts; `tid` names the device whose place this one takes.
    QCoro::Task<> completeSignIn(std::optional<QString> tid = std::nullopt);
    // Fills the fields from the arguments, else the route's, else the remembered credentials.
    QCoro::Task<> fillCredentials(std::optional<QString> name = std::nullopt,
                                  std::optional<QString> password = std::nullopt);

    bool busy() const { return m_busy; }
    bool showPassword() const { return m_showPassword; }
    bool rememberedPassword() const { return m_remembered; }
    EmailCompletionField *accountField() const { return m_account; }
    PasswordField *passwordField() const { return m_password; }
    AsyncButton *loginButton() const { return m_loginButton; }
    PageFrame *frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBody();
    void attachStores();
    void retranslate();
    void loadLogo();
    void toggleShowPassword();
    void passwordTextChanged(const QString &text);
    void openPasswordReset();
    void openSignUp();
    void openRecovery();
    void showLoginFailed(std::exception_ptr error);
    void enterBusy();
    void leaveBusy();
    QCoro::Task<> checkAndSignIn();
    QCoro::Task<> askForPasswordReset();
    void setRemembered(bool remembered, const QString &password = {});

    RegionAdRequests &m_regionAds;
    ConfigRefresh &m_config;
    LoginPageArgs m_args;
    QPointer<UserModel> m_users;
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_remembered = false;
    QString m_rememberedText;
    // The next character key replaces a remembered password as a whole.
    bool m_firstKeyHandler = false;

    PageFrame *m_frame = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_accountLabel = nullptr;
    QAbstractButton *m_recover = nullptr;
    EmailCompletionField *m_account = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QAbstractButton *m_forgot = nullptr;
    PasswordField *m_password = nullptr;
    ProgressController *m_progress = nullptr;
    AsyncButton *m_loginButton = nullptr;
    QLabel *m_noAccount = nullptr;
    QAbstractButton *m_register = nullptr;
};

}  // namespace mirrow::app
