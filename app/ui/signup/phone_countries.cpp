#include "phone_countries.h"

#include <QHash>
#include <algorithm>
#include <set>
#include <string>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace mirrow::app {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// A country calling code has at most three digits.
constexpr int kMaxCallingCodeDigits = 3;

const PhoneNumberUtil &library() { return *PhoneNumberUtil::GetInstance(); }

QString dialCodeOf(int callingCode) { return QStringLiteral("+") + QString::number(callingCode); }

const QHash<QString, QString> &dialCodesByCountry()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        for (const PhoneCountry &country : phoneCountries())
            out.insert(country.isoCode, country.dialCode);
        return out;
    }();
    return table;
}

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

}  // namespace

const QList<PhoneCountry> &phoneCountries()
{
    static const QList<PhoneCountry> list = [] {
        std::set<std::string> regions;
        library().GetSupportedRegions(&regions);
        QList<PhoneCountry> out;
        for (const std::string &region : regions) {
            const int callingCode = library().GetCountryCodeForRegion(region);
            if (callingCode > 0)
                out.append({QString::fromStdString(region), dialCodeOf(callingCode)});
        }
        // std::set already orders the codes; the list keeps that order.
        return out;
    }();
    return list;
}

QString dialCodeOfCountry(const QString &isoCode) { return dialCodesByCountry().value(isoCode.toUpper()); }

std::optional<QString> mainCountryOfDialCode(const QString &dialCode)
{
    QString digits = dialCode;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    if (digits.isEmpty() || digits.size() > kMaxCallingCodeDigits || digitsOf(digits) != digits)
        return std::nullopt;
    std::string region;
    library().GetRegionCodeForCountryCode(digits.toInt(), &region);
    if (region.empty() || region == PhoneNumberUtil::kRegionCodeForNonGeoEntity || region == "ZZ")
        return std::nullopt;
    return QString::fromStdString(region);
}

QString nationalNumberOfTyped(const QString &isoCode, const QString &typed)
{
    const QString digits = digitsOf(typed);
    const QString dialCode = dialCodeOfCountry(isoCode);
    if (digits.isEmpty() || dialCode.isEmpty())
        return digits;
    PhoneNumber number;
    const std::string region = isoCode.toUpper().toStdString();
    if (library().Parse(typed.toStdString(), region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return digits;
    if (dialCodeOf(number.country_code()) != dialCode || !library().IsPossibleNumber(number))
        return digits;
    std::string national;
    library().GetNationalSignificantNumber(number, &national);
    return QString::fromStdString(national);
}

}  // namespace mirrow::app
