/*
 * Builds, reads and corrects the value that holds a phone number with its dial code and country.
 * Route extras pass through the map pair, while plain route parameters go through a search that
 * shortens a prefix of the number until it fits the wanted country. Typed text first becomes a
 * value, and the field's text and caret are then derived from that value's national part.
 * Restricting a value and ordering countries both take the country list as a parameter and compare
 * it with upper-cased codes, so the list itself has to be upper-case.
 */
#include "phone_number_value.h"

#include <algorithm>

#include <QLocale>

#include "core/config/remote_config.h"
#include "core/router/route_extra_codec.h"

namespace mirrow::app {
namespace {

// The longest dial code a route's number is tried with: "+" and four digits.
constexpr int kLongestDialPrefix = 5;

// Missing map entries and null variants come out as the same empty text, which is how a value
// marks an unknown part.
QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

// True when `dialCode` is the dial code of the wanted country; `found` is what the lookup gave for it.
bool isWantedDialCode(const QString &dialCode, const std::optional<QString> &found, const QString &wanted)
{
    if (wanted.isEmpty())
        return false;
    // A calling code several countries share names one of them, so the wanted country's own code counts too.
    return (found && *found == wanted) || dialCodeOfCountry(wanted) == dialCode;
}

int digitsAfter(const QString &text, int position)
{
    int count = 0;
    // A negative position is raised to 0, so the whole text is counted.
    for (int i = std::max(position, 0); i < text.size(); ++i)
        if (text.at(i).isDigit())
            ++count;
    return count;
}

}  // namespace

PhoneNumberValue PhoneNumberValue::ofCountry(const QString &isoCode)
{
    return {QString(), dialCodeOfCountry(isoCode), isoCode.toUpper()};
}

// For example "+8613800138000" with dial code "+86" gives "13800138000"; without a dial code the
// full number comes back unchanged.
QString PhoneNumberValue::nationalPart() const
{
    QString national = phoneNumber;
    if (!dialCode.isEmpty())
        national.remove(dialCode);
    return national;
}

std::optional<QString> PhoneNumberValue::accountText() const
{
    if (!hasNumber())
        return std::nullopt;
    return phoneNumber.startsWith(QLatin1Char('+')) ? phoneNumber.mid(1) : phoneNumber;
}

QVariantMap phoneNumberToMap(const PhoneNumberValue &value)
{
    return {{QStringLiteral("phoneNumber"), value.phoneNumber},
            {QStringLiteral("dialCode"), value.dialCode},
            {QStringLiteral("isoCode"), value.isoCode}};
}

// The parts are taken as stored: no dial code is looked up and the number is not checked against
// it, unlike in phoneNumberFromRouteArgs.
PhoneNumberValue phoneNumberFromMap(const QVariantMap &map)
{
    return {textOf(map.value(QStringLiteral("phoneNumber"))), textOf(map.value(QStringLiteral("dialCode"))),
            textOf(map.value(QStringLiteral("isoCode")))};
}

void registerPhoneNumberRouteRecord()
{
    RouteRecordKind kind;
    kind.tag = QString::fromLatin1(kPhoneNumberTag);
    kind.type = QMetaType::fromType<PhoneNumberValue>();
    kind.toMap = [](const QVariant &record) { return phoneNumberToMap(record.value<PhoneNumberValue>()); };
    kind.fromMap = [](const QVariantMap &map) { return QVariant::fromValue(phoneNumberFromMap(map)); };
    // An invalid variant stands for "no value could be built from these parameters".
    kind.fromRouteParameters = [](const QVariantMap &parameters) -> QVariant {
        const auto value = phoneNumberFromRouteArgs(parameters.value(QStringLiteral("phone")),
                                                    parameters.value(QStringLiteral("isoCode")),
                                                    parameters.value(QStringLiteral("dialCode")));
        return value ? QVariant::fromValue(*value) : QVariant();
    };
    registerRouteRecord(kind);
}

std::optional<PhoneNumberValue> phoneNumberFromRouteArgs(const QVariant &phone, const QVariant &isoCode,
                                                         const QVariant &dialCode)
{
    if (phone.metaType() == QMetaType::fromType<PhoneNumberValue>())
        return std::nullopt;
    QString number = textOf(phone);
    if (number.isEmpty())
        return std::nullopt;
    QString dial = textOf(dialCode);
    QString wanted = textOf(isoCode).toUpper();
    // Both "86" and "+86" are accepted; from here on the dial code carries its "+", so it can be
    // compared with the start of the number.
    if (!dial.isEmpty() && !dial.startsWith(QLatin1Char('+')))
        dial.prepend(QLatin1Char('+'));
    if (!dial.isEmpty() && !number.startsWith(QLatin1Char('+')))
        number = dial + number;

    // A number still without "+" had no dial code given, so there is nothing to search and it is
    // returned as it came.
    if (number.startsWith(QLatin1Char('+'))) {
        // A given dial code that starts the number is the first candidate; otherwise the search
        // begins at the first five characters, or at the whole number if it is shorter.
        if (dial.isEmpty() || !number.startsWith(dial))
            dial = number.left(kLongestDialPrefix);
        std::optional<QString> found = dialCodeToIsoCode(dial);
        // A full-length prefix that is a dial code is kept like any shorter one.
        if (found && wanted.isEmpty())
            wanted = *found;
        // Shortens from the end, so the longest fitting prefix wins. With "+8613800138000" and
        // country "CN", "+8613" and "+861" fail and "+86" fits. Without a country, the first
        // prefix that has one sets `wanted` and thereby ends the loop. If nothing fits, `dial` is
        // chopped down to empty, which also ends it.
        while (!dial.isEmpty() && !isWantedDialCode(dial, found, wanted)) {
            dial.chop(1);
            found = dialCodeToIsoCode(dial);
            if (found && wanted.isEmpty())
                wanted = *found;
        }
    }
    return PhoneNumberValue{number, dial, wanted};
}

std::optional<QString> dialCodeToIsoCode(const QString &dialCode)
{
    if (dialCode.isEmpty())
        return std::nullopt;
    return mainCountryOfDialCode(dialCode.startsWith(QLatin1Char('+')) ? dialCode : QStringLiteral("+") + dialCode);
}

QStringList allowedPhoneCountries()
{
    const std::optional<QString> configured = RemoteConfig::instance().value(QStringLiteral("phone_countries"));
    if (!configured) {
        // No configured list: China first (the default choice), then every other region the phone library
        // knows, by dial code as unlisted countries are ordered.
        QList<PhoneCountry> others;
        for (const PhoneCountry &country : phoneCountries())
            if (country.isoCode != QLatin1String("CN"))
                others.append(country);
        // The codes are compared as text, so "+852" comes before "+86". The stable sort keeps
        // regions sharing a code, such as those of "+1", in the order phoneCountries() gives them.
        std::stable_sort(others.begin(), others.end(),
                         [](const PhoneCountry &a, const PhoneCountry &b) { return a.dialCode < b.dialCode; });
        QStringList out{QStringLiteral("CN")};
        for (const PhoneCountry &country : others)
            out.append(country.isoCode);
        return out;
    }
    // For example "cn| us ||" gives CN and US. A value with nothing but separators and blanks
    // gives an empty list, which restrictedToCountries reads as no restriction.
    QStringList out;
    for (const QString &entry : configured->toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (const QString code = entry.trimmed(); !code.isEmpty())
            out.append(code);
    return out;
}

QString defaultPhoneIsoCode()
{
    const QString configured = RemoteConfig::instance().text(QStringLiteral("default_iso_code")).trimmed();
    if (!configured.isEmpty())
        return configured.toUpper();
    return QLocale::territoryToCode(QLocale::system().territory()).toUpper();
}

PhoneNumberValue restrictedToCountries(const PhoneNumberValue &value, const QStringList &allowed)
{
    // Only the value's code is upper-cased here, so `allowed` must already hold upper-case codes.
    if (allowed.isEmpty() || allowed.contains(value.isoCode.toUpper()))
        return value;
    return PhoneNumberValue::ofCountry(allowed.first());
}

int compareCountriesByList(const PhoneCountry &a, const PhoneCountry &b, const QStringList &listed)
{
    const qsizetype indexA = listed.indexOf(a.isoCode.toUpper());
    const qsizetype indexB = listed.indexOf(b.isoCode.toUpper());
    // With CN and US listed, CN comes before US, US before any unlisted country, and unlisted
    // "+33" before "+852".
    if (indexA >= 0 && indexB >= 0)
        return indexA < indexB ? -1 : (indexA > indexB ? 1 : 0);
    if (indexA >= 0)
        return -1;
    if (indexB >= 0)
        return 1;
    if (a.dialCode.isEmpty() || b.dialCode.isEmpty())
        return 0;
    return a.dialCode.compare(b.dialCode);
}

// Typed text without a national number still gives a value with the country and dial code, so the
// choice of country is not lost while the field is empty.
PhoneNumberValue phoneValueOfTyped(const QString &isoCode, const QString &typed)
{
    PhoneNumberValue value = PhoneNumberValue::ofCountry(isoCode);
    const QString national = nationalNumberOfTyped(isoCode, typed);
    if (!national.isEmpty())
        value.phoneNumber = value.dialCode + national;
    return value;
}

std::optional<PhoneFieldText> correctedPhoneField(const QString &text, int caret, const PhoneNumberValue &reported)
{
    const QString national = reported.nationalPart();
    if (text == national)
        return std::nullopt;
    // Counted from the end, the digits behind the caret are the same ones in both texts: blanks, a trunk
    // prefix or a typed calling code all go before them.
    const int behind = std::min(digitsAfter(text, caret), int(national.size()));
    return PhoneFieldText{national, int(national.size()) - behind};
}

}  // namespace mirrow::app
