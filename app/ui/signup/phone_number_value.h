#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "phone_countries.h"

namespace mirrow::app {

// A phone number as the sign-up pages pass it around: the full number in international form ("+" and
// digits; empty while there is no number), the dial code of its country and the country's ISO code. An
// empty text stands for a part that is not known.
struct PhoneNumberValue {
    QString phoneNumber;
    QString dialCode;
    QString isoCode;

    // A value with only a country: its dial code, no number.
    static PhoneNumberValue ofCountry(const QString &isoCode);

    bool hasNumber() const { return !phoneNumber.isEmpty(); }
    // The number without its dial code: every occurrence of the dial code removed.
    QString nationalPart() const;
    // The number as accounts name it: without the leading "+"; none without a number.
    std::optional<QString> accountText() const;

    bool operator==(const PhoneNumberValue &) const = default;
};

// The map form of a value ("phoneNumber", "dialCode", "isoCode") and back; missing entries read as empty.
QVariantMap phoneNumberToMap(const PhoneNumberValue &value);
PhoneNumberValue phoneNumberFromMap(const QVariantMap &map);

// Lets route extras carry the value under the tag "PhoneNumber", and lets a route rebuild it from the
// plain parameters "phone", "isoCode" and "dialCode". Done once by the route table.
void registerPhoneNumberRouteRecord();

// The value of a route's plain phone parameters, each read as text. None without a phone text or when
// `phone` already is a value (the caller keeps it). A number in international form without a matching
// dial code gets the longest prefix of at most five characters that is the dial code of the given country,
// or, without a country, of any country (which then becomes the country); when no prefix fits, the value
// has no dial code.
std::optional<PhoneNumberValue> phoneNumberFromRouteArgs(const QVariant &phone, const QVariant &isoCode,
                                                         const QVariant &dialCode);

// The country of a dial code ("+" optional); none for an empty text or a code no country has.
std::optional<QString> dialCodeToIsoCode(const QString &dialCode);

// The countries a phone number may come from: "phone_countries" of the remote configuration upper-cased
// and split at "|" (blank entries dropped); ["CN"] when the key is absent. Empty: every country.
QStringList allowedPhoneCountries();

// The country a fresh phone value starts on: "default_iso_code" upper-cased, else the system locale's.
QString defaultPhoneIsoCode();

// `value`, unless `allowed` is not empty and lacks its country: then the first allowed country, no number.
PhoneNumberValue restrictedToCountries(const PhoneNumberValue &value, const QStringList &allowed);

// The order of the country selector: countries in `listed` come first, in the order of `listed`; the
// others follow by dial code compared as text (no dial code counts as equal to any). Negative, zero or
// positive like a three-way comparison.
int compareCountriesByList(const PhoneCountry &a, const PhoneCountry &b, const QStringList &listed);

// The value the number field reports while `isoCode` is chosen and it holds `typed`.
PhoneNumberValue phoneValueOfTyped(const QString &isoCode, const QString &typed);

// The number field brought to the national part of a reported value: its new text and caret, or none when
// the text already is the national part. The caret stays after the same digit it followed.
struct PhoneFieldText {
    QString text;
    int caret = 0;
    bool operator==(const PhoneFieldText &) const = default;
};
std::optional<PhoneFieldText> correctedPhoneField(const QString &text, int caret, const PhoneNumberValue &reported);

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::PhoneNumberValue)
