/*
 * Holds the register page's decisions as functions over plain values, without touching a widget.
 * Route parameters become RegisterPageArgs, and makeRegisterPageState builds the state from them.
 * applyLaunchReferral and applyRegisterPageConfig later amend that state in place, once launch
 * parameters and configuration have arrived. The sign-up switches count only from
 * applyRegisterPageConfig on, because initRegisterPage does not look at them. Most texts come from
 * handing translateFirst a list of keys that runs from the most specific to the most general.
 */
#include "register_page_state.h"

#include "api/auth/credential_rules.h"
#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

// A code request by message may be repeated after a minute; a captcha after two seconds.
constexpr int kMessageResendSeconds = 60;
constexpr int kCaptchaResendSeconds = 2;

// Keeps "not given" apart from "given but empty": an empty string still comes back as a value, so
// callers that need text must check for it.
std::optional<QString> registerArgText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

bool registerSwitchOn(const RemoteConfig &config, const QString &key)
{
    // A switch missing from the configuration counts as off.
    const std::optional<QString> value = config.value(key);
    return value && parseFlag(QVariant(*value));
}

// The phone-number value a route parameter holds; none for anything else.
std::optional<PhoneNumberValue> phoneValueFromRoute(const QVariant &value)
{
    // The type must match exactly, because value<>() would turn an unsuitable variant into a
    // default-constructed phone value that looks as if one had been given.
    if (value.metaType() != QMetaType::fromType<PhoneNumberValue>())
        return std::nullopt;
    return value.value<PhoneNumberValue>();
}

}  // namespace

RegisterPageArgs RegisterPageArgs::fromRouteParameters(const QVariantMap &parameters)
{
    RegisterPageArgs args;
    // Only the password reset is recognised; an unknown or missing type stays a sign-up.
    if (registerArgText(parameters.value(QStringLiteral("type"))) == kPasswordResetFlow)
        args.type = kPasswordResetFlow;
    const std::optional<QString> accType = registerArgText(parameters.value(QStringLiteral("accType")));
    // An unknown account type is dropped, which leaves initRegisterPage to infer one from the
    // phone value or user name.
    if (accType == kEmailKind || accType == kPhoneKind || accType == kUsernameKind)
        args.accType = accType;
    args.name = registerArgText(parameters.value(QStringLiteral("name"))).value_or(QString());
    args.username = registerArgText(parameters.value(QStringLiteral("username"))).value_or(QString());
    args.phone = phoneValueFromRoute(parameters.value(QStringLiteral("phone")));
    args.code = registerArgText(parameters.value(QStringLiteral("code"))).value_or(QString());
    args.referral = registerArgText(parameters.value(QStringLiteral("referral")));
    const QVariant sub = parameters.value(QStringLiteral("sub"));
    // A real bool is taken as it is and other kinds go through parseFlag. Without the parameter
    // `sub` stays unset, which is not the same as a refusal.
    if (sub.isValid() && !sub.isNull())
        args.sub = sub.metaType().id() == QMetaType::Bool ? sub.toBool() : parseFlag(sub);
    const std::optional<QString> prev = registerArgText(parameters.value(QStringLiteral("prev")));
    if (prev && !prev->isEmpty())
        args.prev = *prev;
    return args;
}

QString initRegisterPage(const RegisterPageArgs &args)
{
    if (args.isPassSet())
        return kEmailKind;
    if (args.accType)
        return *args.accType;
    if (args.phone)
        return kPhoneKind;
    if (!args.username.isEmpty())
        return kUsernameKind;
    return kEmailKind;
}

RegisterPageState makeRegisterPageState(const RegisterPageArgs &args, const QHash<QString, QString> &launchParams)
{
    RegisterPageState state;
    state.accountType = initRegisterPage(args);
    state.allowedPhoneCountries = allowedPhoneCountries();
    // A phone value from the route loses its number here if its country is not allowed. phoneText
    // is derived from the result further down, so the two agree.
    state.phoneValue = args.phone ? restrictedToCountries(*args.phone, state.allowedPhoneCountries)
                                  : PhoneNumberValue::ofCountry(defaultPhoneIsoCode());
    // Marketing consent is opt-in: unticked unless the page was handed a choice.
    state.newsletterChecked = args.sub.value_or(false);
    if (launchParams.contains(QStringLiteral("channel")))
        state.launchChannel = launchParams.value(QStringLiteral("channel"));

    state.accountText = args.name;
    state.usernameText = args.username;
    state.phoneText = state.phoneValue.hasNumber() ? state.phoneValue.nationalPart() : QString();
    state.codeText = args.code;
    // A referral from the route wins over the launch parameter "u", even when it is empty; an
    // empty field can still be filled later by applyLaunchReferral.
    state.referralText = args.referral.value_or(launchParams.value(QStringLiteral("u")));
    return state;
}

void applyLaunchReferral(RegisterPageState &state, const RegisterPageArgs &args, const QHash<QString, QString> &launchParams)
{
    if (args.isPassSet())
        return;
    // Only gaps are filled, so a channel already known and a referral code the user has typed in
    // the meantime both survive.
    if (!state.launchChannel && launchParams.contains(QStringLiteral("channel")))
        state.launchChannel = launchParams.value(QStringLiteral("channel"));
    if (launchParams.contains(QStringLiteral("u")) && state.referralText.isEmpty())
        state.referralText = launchParams.value(QStringLiteral("u"));
}

void applyRegisterPageConfig(RegisterPageState &state, const RegisterPageArgs &args)
{
    const RemoteConfig &config = RemoteConfig::instance();
    const bool signUp = !args.isPassSet();
    const bool phoneSignUp = signUp && registerSwitchOn(config, QStringLiteral("phone_register_status"));
    const bool usernameSignUp = signUp && registerSwitchOn(config, QStringLiteral("username_register_status"));
    // With phone sign-up off, a page that was also given a user name moves to "username" if that
    // sign-up is on, otherwise to "email". A password reset already starts as "email", so neither
    // fallback touches it.
    if (state.accountType == kPhoneKind && !phoneSignUp)
        state.accountType = usernameSignUp && !args.username.isEmpty() ? kUsernameKind : kEmailKind;
    if (state.accountType == kUsernameKind && !usernameSignUp)
        state.accountType = kEmailKind;
    // This must run before the country check below, which may clear phoneText. Text already in the
    // account field is kept.
    if (args.isPassSet() && state.accountText.isEmpty())
        state.accountText = !state.phoneText.isEmpty() ? state.phoneText : state.usernameText;
    state.allowedPhoneCountries = allowedPhoneCountries();
    const PhoneNumberValue allowed = restrictedToCountries(state.phoneValue, state.allowedPhoneCountries);
    // An allowed value comes back unchanged, so a number being typed survives the refresh.
    // Otherwise value and field text are reset together, or the field would show a number the
    // state no longer holds.
    if (!(allowed == state.phoneValue)) {
        state.phoneValue = allowed;
        state.phoneText.clear();
    }
}

// Callers see two kinds of "nothing": a phone account without a number gives none, while a blank
// user name or e-mail gives an empty string.
std::optional<QString> currentAccountText(const RegisterPageState &state)
{
    if (state.accountType == kPhoneKind)
        return state.phoneValue.accountText();
    if (state.accountType == kUsernameKind)
        return state.usernameText.trimmed();
    return state.accountText.trimmed();
}

QString rememberedAccountName(const RegisterPageState &state)
{
    // A value that holds only a country has no number to convert, so the name is empty.
    if (state.accountType == kPhoneKind)
        return state.phoneValue.hasNumber() ? internationalPhoneOfAccount(state.phoneValue.phoneNumber) : QString();
    if (state.accountType == kUsernameKind)
        return state.usernameText.trimmed();
    return state.accountText.trimmed();
}

int resendCountdownSeconds(const QString &accountType)
{
    return accountType == kUsernameKind ? kCaptchaResendSeconds : kMessageResendSeconds;
}

QString codeSentContactType(const QJsonObject &data, const QString &accountType)
{
    const QString contact = data.value(QLatin1String("contact")).toString();
    const QString given = data.value(QLatin1String("contact_type")).toString();
    if (!given.isEmpty())
        return given;
    if (contact.isEmpty())
        return accountType;
    // Phone is tested before e-mail, and a contact that is neither counts as a user name.
    if (isPhoneNumber(contact))
        return kPhoneKind;
    return isEmailAddress(contact) ? kEmailKind : kUsernameKind;
}

QString codeSentMessage(const QJsonObject &data, const QString &type, const QString &accountType)
{
    const QString contact = data.value(QLatin1String("contact")).toString();
    const QString contactType = codeSentContactType(data, accountType);
    // The label follows the contact type of the reply, while the message keys below use the page's
    // own account type. For a phone contact the label keys are "code_send_phone_label",
    // "phone_number" and "phone".
    QStringList labelKeys{QStringLiteral("code_send_%1_label").arg(contactType)};
    if (contactType == kPhoneKind)
        labelKeys.append(QStringLiteral("phone_number"));
    labelKeys.append(contactType);
    const QString label = translateFirst(labelKeys, QString());
    const Placeholders values{{QStringLiteral("contact"), contact}, {QStringLiteral("contact_type"), label}};
    // For a phone sign-up the order is "phone_register_code_send_success_msg",
    // "register_code_send_success_msg", "phone_code_send_success_msg", then the general key. The
    // empty fallback matters: onResendSucceeded shows no dialog for an empty message.
    return translateFirst({QStringLiteral("%1_%2_code_send_success_msg").arg(accountType, type),
                           QStringLiteral("%1_code_send_success_msg").arg(type),
                           QStringLiteral("%1_code_send_success_msg").arg(accountType), QStringLiteral("code_send_success_msg")},
                          QString(), values);
}

QString codeSentTitle(const QString &type, const QString &accountType)
{
    return translateFirst({QStringLiteral("%1_%2_code_send_success").arg(accountType, type),
                           QStringLiteral("%1_code_send_success").arg(type),
                           QStringLiteral("%1_code_send_success").arg(accountType), QStringLiteral("code_send_success")},
                          QString());
}

QString codeSendFailedTitle(const QString &type, const QString &accountType)
{
    return translateFirst({QStringLiteral("%1_%2_code_send_failed").arg(type, accountType),
                           QStringLiteral("%1_code_send_failed").arg(type),
                           QStringLiteral("%1_code_send_failed").arg(accountType), QStringLiteral("code_send_failed")});
}

QString registerPageTitle(const QString &type, const QString &accountType)
{
    return translateFirst({QStringLiteral("%1_%2_title").arg(accountType, type), QStringLiteral("%1_title").arg(type)});
}

QString registerAccountLabel(const QString &type, const QString &accountType)
{
    // A password reset of type "email" tries "user_account_pass_set", "email_or_phone", then
    // "email".
    QStringList keys{QStringLiteral("user_account_%1").arg(type)};
    if (type == kPasswordResetFlow)
        keys.append(QStringLiteral("%1_or_phone").arg(accountType));
    if (accountType == kPhoneKind)
        keys.append(QStringLiteral("phone_number"));
    keys.append(accountType);
    return translateFirst(keys);
}

QString registerEmailHint(const QString &type)
{
    // A password reset accepts either kind of account in one field, so it tries
    // "placeholder_email_or_phone_pass_set" and "placeholder_email_or_phone" before the plain
    // "placeholder_email". For a sign-up the insert is empty and the third key merely equals the
    // second.
    const QString orPhone = type == kPasswordResetFlow ? QStringLiteral("_or_phone") : QString();
    return translateFirst({QStringLiteral("placeholder_user_account_%1").arg(type), QStringLiteral("placeholder_email_%1").arg(type),
                           QStringLiteral("placeholder_email%1_%2").arg(orPhone, type),
                           QStringLiteral("placeholder_email%1").arg(orPhone), QStringLiteral("placeholder_email")},
                          QString());
}

QString registerUsernameHint(const QString &type)
{
    return translateFirst({QStringLiteral("placeholder_username_%1").arg(type), QStringLiteral("placeholder_username")}, QString());
}

QString registerPhoneHint(const QString &type)
{
    return translateFirst({QStringLiteral("placeholder_phone_%1").arg(type), QStringLiteral("placeholder_phone")}, QString());
}

QString registerSuccessMessage()
{
    // Read at the time of the call, so a configuration refreshed during the submission already
    // supplies the text.
    const QString remote = RemoteConfig::instance().text(QStringLiteral("register_success_msg"));
    return remote.isEmpty() ? translate(QStringLiteral("register_success_msg")) : remote;
}

}  // namespace mirrow::app
