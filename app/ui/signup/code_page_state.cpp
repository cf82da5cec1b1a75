/*
 * Works out which ways of naming an account the page offers, which one is current and what text is
 * submitted for it, and lists the translation keys for the page's texts. The constructor derives a
 * first state from the route arguments and the remote configuration; applyRegisterMethodConfig
 * derives it again from the current configuration and is what fills offeredMethods. Both settle
 * the offers and phoneChosen before methodByRule picks the method, whereas chooseMethodDirectly
 * and the suggestion methods set accountMethod themselves. The account text then serves both as
 * what the code request sends and as the key in codeSentFor.
 */
#include "code_page_state.h"

#include "api/auth/credential_rules.h"
#include "core/config/remote_config.h"
#include "core/values/server_values.h"

namespace mirrow::app {
namespace {

// The fallback replaces only a missing or null parameter; an empty string that was passed is kept.
QString textParameter(const QVariantMap &parameters, const char *key, const QString &fallback)
{
    const QVariant value = parameters.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

QString defaultRegisterMethod() { return RemoteConfig::instance().text(QStringLiteral("default_register_method")); }

}  // namespace

CodePageArgs CodePageArgs::fromRouteParameters(const QVariantMap &parameters)
{
    CodePageArgs args;
    // Anything but the password-reset value becomes a sign-up, so type holds one of two known
    // values.
    args.type = textParameter(parameters, "type", kRegisterFlow) == kPasswordResetFlow ? kPasswordResetFlow : kRegisterFlow;
    args.name = textParameter(parameters, "name", QString());
    args.prev = textParameter(parameters, "prev", QStringLiteral("code"));
    const QVariant phone = parameters.value(QStringLiteral("phone"));
    // Only an exact PhoneNumberValue is taken, with no conversion from text. The empty variant
    // that registerStepArguments writes when no phone is chosen is therefore ignored here.
    if (phone.metaType() == QMetaType::fromType<PhoneNumberValue>())
        args.phone = phone.value<PhoneNumberValue>();
    return args;
}

CodePageState::CodePageState(CodePageArgs args) : m_args(std::move(args))
{
    // The app:: qualifier is needed: inside the class the plain name finds the member, not the
    // function.
    allowedPhoneCountries = app::allowedPhoneCountries();
    const bool signUp = !isPasswordReset();
    phoneSignUpOffered = signUp && flagOn("phone_register_status");
    usernameSignUpOffered = signUp && flagOn("username_register_status");
    usernameSuggestionsOffered = signUp && flagOn("username_suggestion_status");

    const bool nameIsEmail = isEmailAddress(m_args.name);
    // A reset keeps any name in the e-mail text, whatever its form. A sign-up sorts it: "ann" goes
    // to usernameText and leaves emailText empty, so at most one of the two is filled.
    emailText = !signUp || nameIsEmail ? m_args.name : QString();
    usernameText = signUp && !nameIsEmail ? m_args.name : QString();
    phoneValue = m_args.phone ? restrictedToCountries(*m_args.phone, allowedPhoneCountries)
                              : PhoneNumberValue::ofCountry(defaultPhoneIsoCode());
    phoneText = phoneValue.hasNumber() ? phoneValue.nationalPart() : QString();
    // A passed name outranks a passed phone: with either text filled the phone is not preselected,
    // even if it is the configured default.
    phoneChosen = phoneSignUpOffered && emailText.isEmpty() && usernameText.isEmpty() &&
                  (defaultRegisterMethod() == kPhoneMethod || phoneValue.hasNumber());
    accountMethod = methodByRule();
}

bool CodePageState::flagOn(const char *key) const
{
    // A key the configuration lacks counts as off.
    const std::optional<QString> value = RemoteConfig::instance().value(QString::fromLatin1(key));
    return value && parseFlag(*value);
}

// The checks run in order of precedence: the phone choice, then typed text, then the configured
// default. A password reset offers neither phone nor user name, so it ends at e-mail.
QString CodePageState::methodByRule() const
{
    if (phoneChosen)
        return kPhoneMethod;
    if (!usernameSignUpOffered)
        return kEmailMethod;
    if (!usernameText.isEmpty())
        return kUsernameMethod;
    if (!emailText.isEmpty())
        return kEmailMethod;
    if (defaultRegisterMethod() == kUsernameMethod)
        return kUsernameMethod;
    return kEmailMethod;
}

void CodePageState::applyRegisterMethodConfig()
{
    const bool signUp = !isPasswordReset();
    phoneSignUpOffered = signUp && flagOn("phone_register_status");
    // Must come before methodByRule, which would otherwise keep returning a phone method that has
    // been withdrawn.
    phoneChosen = phoneChosen && phoneSignUpOffered;
    usernameSignUpOffered = signUp && flagOn("username_register_status");
    // A page opened before the first configuration arrived learns here whether suggestions are offered.
    usernameSuggestionsOffered = signUp && flagOn("username_suggestion_status");
    accountMethod = methodByRule();
    // This holds only when user names are not offered, since methodByRule otherwise picks the
    // filled user name. The text moves to the e-mail field unless that already has its own.
    if (!usernameText.isEmpty() && accountMethod == kEmailMethod && emailText.isEmpty())
        emailText = usernameText;
    // Has to run before the country check below, which may clear phoneText.
    if (isPasswordReset() && emailText.isEmpty() && !phoneText.isEmpty())
        emailText = phoneText;
    allowedPhoneCountries = app::allowedPhoneCountries();
    // An empty list means no restriction. The upper-cased code is compared, so the list must hold
    // upper-case codes. With DE and FR allowed, a "us" number is dropped and the country becomes
    // DE.
    if (!allowedPhoneCountries.isEmpty() && !allowedPhoneCountries.contains(phoneValue.isoCode.toUpper())) {
        phoneValue = PhoneNumberValue::ofCountry(allowedPhoneCountries.first());
        phoneText.clear();
    }
    // Set, not appended: a second refresh must not list a method twice.
    offeredMethods = {kEmailMethod};
    if (phoneSignUpOffered)
        offeredMethods.append(kPhoneMethod);
    if (usernameSignUpOffered)
        offeredMethods.append(kUsernameMethod);
}

// A chosen suggestion wins over the typed user name. The trimming matters beyond the request:
// codeSentFor is keyed by this text, so a stray space must not make a second account.
std::optional<QString> CodePageState::currentAccountText() const
{
    if (accountMethod == kPhoneMethod)
        return phoneValue.accountText();
    if (accountMethod == kUsernameMethod)
        return chosenSuggestion ? *chosenSuggestion : usernameText.trimmed();
    return emailText.trimmed();
}

bool CodePageState::codeSentForCurrentAccount() const
{
    return codeSentFor.value(currentAccountText().value_or(QString()), false);
}

// phoneChosen has to follow the method, because methodByRule tests it first and
// registerStepArguments uses it to pass either the phone or the name.
void CodePageState::chooseMethodDirectly(const QString &method)
{
    accountMethod = method;
    phoneChosen = method == kPhoneMethod;
}

// The first name is preselected. An empty list selects none, so the typed name counts, and
// chooseAccountMethod can ask for suggestions again.
void CodePageState::applySuggestions(const QStringList &names)
{
    accountMethod = kUsernameMethod;
    usernameSuggestions = names;
    chosenSuggestion = names.isEmpty() ? std::nullopt : std::optional<QString>(names.first());
}

// Dropping the chosen suggestion makes currentAccountText fall back to the typed name.
void CodePageState::applySuggestionFailure()
{
    accountMethod = kUsernameMethod;
    chosenSuggestion.reset();
}

QStringList CodePageState::otherMethods() const
{
    QStringList out;
    for (const QString &method : offeredMethods)
        if (method != accountMethod)
            out.append(method);
    return out;
}

QVariantMap CodePageState::registerStepArguments() const
{
    QString name;
    if (!phoneChosen) {
        name = emailText.trimmed();
        // The e-mail field can also hold a phone number, as when a reset copies phoneText into it;
        // the next step gets it in international form.
        if (isPhoneNumber(name))
            name = internationalPhoneNumber(name);
    }
    return {
        {QStringLiteral("type"), m_args.type},
        {QStringLiteral("name"), name},
        {QStringLiteral("username"), chosenSuggestion ? *chosenSuggestion : usernameText.trimmed()},
        {QStringLiteral("prev"), m_args.prev},
        {QStringLiteral("phone"), phoneChosen ? QVariant::fromValue(phoneValue) : QVariant()},
        {QStringLiteral("accType"), accountMethod},
        {QStringLiteral("captchaImageBase64"), QString()},
    };
}

// The type stated in the reply comes first, then a guess from the contact's form, and the page's
// own method only if the reply has neither. A contact of "ann" alone gives the user name method.
QString codeContactType(const QJsonObject &reply, const QString &method)
{
    const QString given = reply.value(QLatin1String("contact_type")).toString();
    if (!given.isEmpty())
        return given;
    const QString contact = reply.value(QLatin1String("contact")).toString();
    if (contact.isEmpty())
        return method;
    if (isPhoneNumber(contact))
        return kPhoneMethod;
    return isEmailAddress(contact) ? kEmailMethod : kUsernameMethod;
}

namespace code_page_keys {

// Keys run from specific to general: m "a" and t "b" give code_a_b_title, code_b_title, a_b_title,
// b_title.
QStringList title(const QString &m, const QString &t)
{
    return {QStringLiteral("code_%1_%2_title").arg(m, t), QStringLiteral("code_%1_title").arg(t),
            QStringLiteral("%1_%2_title").arg(m, t), QStringLiteral("%1_title").arg(t)};
}

// The flow's own keys lead, so the method-dependent ones after them act as fallbacks, down to the
// bare method name.
QStringList subtitle(const QString &m, const QString &t, bool suggestionsShown, bool phoneChosen)
{
    QStringList keys{QStringLiteral("code_user_account_%1").arg(t), QStringLiteral("user_account_%1").arg(t)};
    if (t == kPasswordResetFlow)
        keys.append(m + QStringLiteral("_or_phone"));
    if (m == kUsernameMethod)
        keys.append(suggestionsShown ? QStringLiteral("username_title") : QStringLiteral("create_username_option"));
    if (phoneChosen)
        keys.append(QStringLiteral("phone_number"));
    keys.append(m);
    return keys;
}

QStringList phoneHint(const QString &t) { return {QStringLiteral("placeholder_phone_%1").arg(t), QStringLiteral("placeholder_phone")}; }

// For a sign-up withPhone equals the plain e-mail key, so the list merely repeats itself; for a
// reset the combined e-mail-or-phone keys come before the plain one.
QStringList emailHint(const QString &t)
{
    const QString withPhone = t == kPasswordResetFlow ? QStringLiteral("placeholder_email_or_phone") : QStringLiteral("placeholder_email");
    return {QStringLiteral("placeholder_user_account_%1").arg(t), QStringLiteral("placeholder_email_%1").arg(t),
            QStringLiteral("%1_%2").arg(withPhone, t), withPhone, QStringLiteral("placeholder_email")};
}

QStringList usernameHint(const QString &t)
{
    return {QStringLiteral("placeholder_username_%1").arg(t), QStringLiteral("placeholder_username")};
}

QStringList methodButton(const QString &m, const QString &t)
{
    return {QStringLiteral("code_%1_%2_button").arg(m, t), QStringLiteral("%1_%2_button").arg(m, t)};
}

// A user name shows the next-step label even before a code is sent, although submitCodePage still
// requests one first.
QString mainButton(bool codeSent, const QString &m)
{
    return codeSent || m == kUsernameMethod ? QStringLiteral("next_step") : QStringLiteral("code_send");
}

QStringList successTitle(const QString &m, const QString &t)
{
    return {QStringLiteral("code_%1_%2_code_send_success").arg(m, t), QStringLiteral("%1_%2_code_send_success").arg(m, t),
            QStringLiteral("%1_code_send_success").arg(t), QStringLiteral("%1_code_send_success").arg(m),
            QStringLiteral("code_send_success")};
}

// If these keys yield no text, onCodeSent skips the dialog and opens the next step directly.
QStringList successMessage(const QString &m, const QString &t)
{
    return {QStringLiteral("code_%1_%2_code_send_success_msg").arg(m, t),
            QStringLiteral("%1_%2_code_send_success_msg").arg(m, t), QStringLiteral("%1_code_send_success_msg").arg(t),
            QStringLiteral("%1_code_send_success_msg").arg(m), QStringLiteral("code_send_success_msg")};
}

// The contact type may come straight from the reply, so the raw value is the last key.
QStringList contactTypeLabel(const QString &contactType)
{
    QStringList keys{QStringLiteral("code_send_%1_label").arg(contactType)};
    if (contactType == kPhoneMethod)
        keys.append(QStringLiteral("phone_number"));
    keys.append(contactType);
    return keys;
}

// Here the flow precedes the method, unlike in the success keys: m "a" and t "b" start with
// b_a_code_send_failed.
QStringList failureTitle(const QString &m, const QString &t)
{
    return {QStringLiteral("%1_%2_code_send_failed").arg(t, m), QStringLiteral("%1_code_send_failed").arg(t),
            QStringLiteral("%1_code_send_failed").arg(m), QStringLiteral("code_send_failed")};
}

}  // namespace code_page_keys
}  // namespace mirrow::app
