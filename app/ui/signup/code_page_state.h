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


// What the "code" route hands its page.
struct CodePageArgs {
    QString type = kRegisterFlow;
    QString name;
    QString prev = QStringLiteral("code");
    std::optional<PhoneNumberValue> phone;

    // From the route table's parameters of "code".
    static CodePageArgs fromRouteParameters(const QVariantMap &parameters);
};

// Everything the code page decides, apart from its widgets: how the account is identified, which methods
// are offered, what was typed and which account texts already got a code. It reads the remote
// configuration in hand when it is made and again in applyRegisterMethodConfig.
class CodePageState {
public:
    explicit CodePageState(CodePageArgs args);

    const CodePageArgs &args() const { return m_args; }
    bool isPasswordReset() const { return m_args.type == kPasswordResetFlow; }

    bool phoneSignUpOffered = false;
    bool usernameSignUpOffered = false;
    bool usernameSuggestionsOffered = false;
    bool phoneChosen = false;
    QString accountMethod = kEmailMethod;
    // Empty until the configuration refresh has ended.
    QStringList offeredMethods;
    QStringList usernameSuggestions;
    // None: a user name of one's own.
    std::optional<QString> chosenSuggestion;
    QHash<QString, bool> codeSentFor;
    bool inputChangedSinceCode = false;
    bool codeRequestBusy = false;
    PhoneNumberValue phoneValue;
    QStringList allowedPhoneCountries;
    QString emailText;
    QString usernameText;
    // The national part of the number, as the phone field shows it.
    QString phoneText;

    // After the configuration refresh, whether it succeeded or not.
    void applyRegisterMethodConfig();
    // The account the next code request is for: the trimmed e-mail, the number without "+", or the chosen or
    // typed user name; none for a phone without a number.
    std::optional<QString> currentAccountText() const;
    bool codeSentForCurrentAccount() const;
    // An other-method button switched the method without a suggestion request.
    void chooseMethodDirectly(const QString &method);
    // The suggestion request answered (the first name is chosen) or failed (none, and a name of one's own).
    void applySuggestions(const QStringList &names);
    void applySuggestionFailure();
    // The other-method buttons, in order.
    QStringList otherMethods() const;
    // The route extra of "register" once a code is on its way.
    QVariantMap registerStepArguments() const;

private:
    QString methodByRule() const;
    bool flagOn(const char *key) const;

    CodePageArgs m_args;
};

// The texts of the code page: the translation keys tried in order.
namespace code_page_keys {
QStringList title(const QString &method, const QString &type);
QStringList subtitle(const QString &method, const QString &type, bool suggestionsShown, bool phoneChosen);
QStringList phoneHint(const QString &type);
QStringList emailHint(const QString &type);
QStringList usernameHint(const QString &type);
QStringList methodButton(const QString &method, const QString &type);
QString mainButton(bool codeSent, const QString &method);
QStringList successTitle(const QString &method, const QString &type);
QStringList successMessage(const QString &method, const QString &type);
QStringList contactTypeLabel(const QString &contactType);
QStringList failureTitle(const QString &method, const QString &type);
}  // namespace code_page_keys

// The kind of contact a code went to: the reply's "contact_type", else what its "contact" looks like, else
// the page's method.
QString codeContactType(const QJsonObject &reply, const QString &method);

}  // namespace mirrow::app
