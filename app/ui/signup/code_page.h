#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <exception>

#include <qcoro/qcorotask.h>

#include "code_page_state.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

#include "config/config_refresh.h"

namespace mirrow::app {

class AsyncButton;
class EmailCompletionField;
class PhoneInput;
class ProgressController;
class UserModel;

// The first step of a sign-up or a password reset (route "code"): the user picks how the account is
// identified (e-mail, phone or user name, as the configuration offers them), enters it and asks for a
// verification code; once the code is on its way the page opens "register" with the account.
class CodePage : public QWidget {
    Q_OBJECT
public:
    CodePage(ConfigRefresh &config, CodePageArgs args, QWidget *parent = nullptr);
    ~CodePage() override;

    const CodePageState &state() const { return m_state; }

    // The main action: the main button, Enter in a field or on the button.
    void submitCodePage();
    // An other-method button.
    void chooseAccountMethod(const QString &method);
    void openRegisterStep();

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    EmailCompletionField *emailField() const { return m_email; }
    PhoneInput *phoneInput() const { return m_phone; }
    QLineEdit *usernameField() const { return m_username; }
    AsyncButton *submitButton() const { return m_submit; }
    // The button of an offered method; shown only while it is not the current one.
    AsyncButton *methodButton(const QString &method) const { return m_methodButtons.value(method); }
    QWidget *methodDivider() const { return m_divider; }
    QList<QRadioButton *> suggestionRadios() const { return m_radios; }
    QPushButton *loginLink() const { return m_loginLink; }

private:
    QWidget *buildBody();
    QWidget *buildUsernameSection();
    QWidget *buildMethodButtons();
    QWidget *buildLoginRow();
    void attachStores();
    void refresh();
    void refreshSuggestions();
    void setEditorTexts();
    void inputChanged();
    void openLogin();
    QCoro::Task<> start();
    QCoro::Task<> loadLogo();

    // The requests (code_page_requests.cpp).
    void enterBusy(ProgressController *progress);
    void leaveBusy(ProgressController *progress);
    QCoro::Task<> requestCode();
    QCoro::Task<> onCodeSent(QString account, QJsonObject reply);
    void onCodeRequestFailed(const QString &account, std::exception_ptr error);
    QCoro::Task<> fetchUsernameSuggestions();

    ConfigRefresh &m_config;
    CodePageState m_state;
    QPointer<UserModel> m_users;
    ProgressController *m_mainProgress;
    ProgressController *m_usernameProgress;
    ProgressController *m_otherProgress;
    // Set while the page writes the fields itself: only the user's edits count as changed input.
    bool m_writing = false;

    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    EmailCompletionField *m_email = nullptr;
    PhoneInput *m_phone = nullptr;
    QWidget *m_phoneView = nullptr;
    QWidget *m_usernameSection = nullptr;
    QWidget *m_usernameFieldView = nullptr;
    QLineEdit *m_username = nullptr;
    QLabel *m_usernameRule = nullptr;
    QLabel *m_dividerLabel = nullptr;
    QVBoxLayout *m_radioColumn = nullptr;
    QButtonGroup *m_radioGroup = nullptr;
    QList<QRadioButton *> m_radios;
    QStringList m_shownSuggestions;
    AsyncButton *m_submit = nullptr;
    QWidget *m_divider = nullptr;
    QHash<QString, AsyncButton *> m_methodButtons;
    QPushButton *m_loginLink = nullptr;
    QLabel *m_hasAccount = nullptr;
};

}  // namespace mirrow::app
