#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "phone_number_value.h"
#include "signup_flows.h"

namespace mirrow::app {

// What the register page is opened with, as the route table reads it.
struct RegisterPageArgs {
    // "register" (sign-up) or "pass_set" (password reset).
    QString type = kRegisterFlow;
    // "email", "phone" or "username" when the opener said which.
    std::optional<QString> accType;
    QString name;
    QString username;
    std::optional<PhoneNumberValue> phone;
    QString code;
    std::optional<QString> referral;
    std::optional<bool> sub;
    // The route that a successful submission returns to.
    QString prev = kRegisterFlow;

    bool isPassSet() const { return type == kPasswordResetFlow; }
    // From the route table's parameters of "register"; missing or wrong-kind entries keep the defaults.
    static RegisterPageArgs fromRouteParameters(const QVariantMap &parameters);
};

// The account type the page starts with: a password reset always shows the one account field ("email");
// else the type the opener named; else "phone" with a phone value, "username" with a user name, "email".
QString initRegisterPage(const RegisterPageArgs &args);

// Everything the register page keeps besides its widgets. The six texts are those of its fields; the
// widgets write them on every edit, and the page's logic reads and sets them here.
struct RegisterPageState {
    QString accountType;
    PhoneNumberValue phoneValue;
    QStringList allowedPhoneCountries;
    // A code request is running, or the page has just opened (the captcha box shows a spinner).
    bool captchaLoading = true;
    bool submitting = false;
    bool passwordVisible = false;
    bool newsletterChecked = false;
    std::optional<QString> launchChannel;

    QString accountText;
    QString usernameText;
    QString phoneText;
    QString codeText;
    QString passwordText;
    QString referralText;
};

// The page's state when it is created, from the configuration in hand and the launch parameters captured
// so far.
RegisterPageState makeRegisterPageState(const RegisterPageArgs &args, const QHash<QString, QString> &launchParams);

// After the launch parameters are captured at start (sign-up only): the channel when none was known, and
// the referral code "u" for an empty referral field.
void applyLaunchReferral(RegisterPageState &state, const RegisterPageArgs &args,
                         const QHash<QString, QString> &launchParams);

// After the configuration refresh: the account type falls back when its sign-up is switched off, a
// password reset gets one account text, and a phone value outside the allowed countries is replaced.
void applyRegisterPageConfig(RegisterPageState &state, const RegisterPageArgs &args);

// The account that requests name: the e-mail text or user name trimmed, or the phone number without its
// "+" (none while the value has no number).
std::optional<QString> currentAccountText(const RegisterPageState &state);

// What the login page will find under the secure key "username" after a successful submission: the
// number in international form ("+" and digits) for a phone account, else the user name or the account
// text, trimmed.
QString rememberedAccountName(const RegisterPageState &state);

// The seconds between two code requests: a captcha may be asked again sooner than a message.
int resendCountdownSeconds(const QString &accountType);

// --- Texts of the code request's outcome --------------------------------------------------------------------
// The contact type of a successful reply: its "contact_type", else what its "contact" looks like, else the
// page's account type.
QString codeSentContactType(const QJsonObject &data, const QString &accountType);
// The success dialog's message and title; an empty message means no dialog.
QString codeSentMessage(const QJsonObject &data, const QString &type, const QString &accountType);
QString codeSentTitle(const QString &type, const QString &accountType);
// The failure dialog's title (page type first in the first key).
QString codeSendFailedTitle(const QString &type, const QString &accountType);

// --- Texts of the page ----------------------------------------------------------------------------------
QString registerPageTitle(const QString &type, const QString &accountType);
QString registerAccountLabel(const QString &type, const QString &accountType);
QString registerEmailHint(const QString &type);
QString registerUsernameHint(const QString &type);
QString registerPhoneHint(const QString &type);
// The remote "register_success_msg" when not empty, else its translation.
QString registerSuccessMessage();

}  // namespace mirrow::app
