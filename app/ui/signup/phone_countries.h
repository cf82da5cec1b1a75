#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct MirrowPhoneNumbers;

namespace mirrow::app {

// One country of the phone-number input: its ISO 3166 alpha-2 code and its dial code ("+" and the country
// calling code, "+852").
struct PhoneCountry {
    QString isoCode;
    QString dialCode;
};

// Every country the phone-number library knows, ordered by ISO code.
const QList<PhoneCountry> &phoneCountries();

// The dial code of a country (any case); empty when the library knows no such country.
QString dialCodeOfCountry(const QString &isoCode);

// The country a dial code ("+" optional) belongs to. A calling code shared by several countries ("+1",
// "+7", "+44") gives the country the library names as its main one ("US", "RU", "GB"). None for an empty
// text or a code no country has.
std::optional<QString> mainCountryOfDialCode(const QString &dialCode);

// The national significant number of what a user typed into the number field while `isoCode` is chosen:
// the library's reading when it takes the text for a possible number of that country (blanks, dashes,
// a national trunk prefix and a typed calling code are dropped), else the typed digits as they stand, so
// a number still being typed is never rewritten.
QString nationalNumberOfTyped(const QString &isoCode, const QString &typed);

// The answers above, over one phone-number module. Without one (null: the module is not installed or did
// not load) no country is known, no dial code names one, and a typed number is read as its digits, so the
// phone input still takes what is typed.
class PhoneNumbering {
public:
    explicit PhoneNumbering(const MirrowPhoneNumbers *module);

    bool hasLibrary() const { return m_module != nullptr; }
    const QList<PhoneCountry> &countries() const { return m_countries; }
    QString dialCodeOfCountry(const QString &isoCode) const;
    std::optional<QString> mainCountryOfDialCode(const QString &dialCode) const;
    QString nationalNumberOfTyped(const QString &isoCode, const QString &typed) const;

private:
    const MirrowPhoneNumbers *m_module;
    QList<PhoneCountry> m_countries;
    QHash<QString, QString> m_dialCodes;
};

// The process's numbering, over the module beside libApp.so, loaded by the first call; a module that does
// not load is reported once in the log.
const PhoneNumbering &phoneNumbering();

}  // namespace mirrow::app
