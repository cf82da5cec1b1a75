/*
 * Copies the phone module's regions into a country list and an ISO-to-dial-code table once, then
 * answers from these or by calling the module. The free functions forward to a single process-wide
 * PhoneNumbering, created by whichever of them is called first. Without a module the tables stay
 * empty and typed numbers are reduced to their digits.
 */
#include "phone_countries.h"

#include <QDebug>
#include <array>

#include "phone_library/phone_numbers_loader.h"

namespace mirrow::app {
namespace {

// A country calling code has at most three digits.
constexpr int kMaxCallingCodeDigits = 3;
// Room for a national significant number: the library's longest is 17 digits.
constexpr std::size_t kNationalNumberBytes = 32;

QString dialCodeOf(int callingCode) { return QStringLiteral("+") + QString::number(callingCode); }

// Keeps ASCII digits only, so "20-79 (4)" gives "20794"; digits of other scripts are dropped too.
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

}  // namespace

// The module pointer is kept but not owned, so its table must stay valid as long as this object.
// The region texts themselves are copied.
PhoneNumbering::PhoneNumbering(const MirrowPhoneNumbers *module) : m_module(module)
{
    if (!m_module)
        return;
    std::size_t count = 0;
    const MirrowPhoneRegion *regions = m_module->regions(&count);
    m_countries.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const PhoneCountry country{QString::fromLatin1(regions[i].code), dialCodeOf(regions[i].callingCode)};
        m_countries.append(country);
        m_dialCodes.insert(country.isoCode, country.dialCode);
    }
}

QString PhoneNumbering::dialCodeOfCountry(const QString &isoCode) const
{
    // Hash keys compare case-sensitively and are stored as the module writes them, hence the
    // upper-casing. A miss gives an empty string, which nationalNumberOfTyped reads as "country
    // not known".
    return m_dialCodes.value(isoCode.toUpper());
}

std::optional<QString> PhoneNumbering::mainCountryOfDialCode(const QString &dialCode) const
{
    QString digits = dialCode;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    // Once this check passes, toInt cannot fail or overflow: "+852" leaves "852", while "1 2"
    // fails because its digits are "12", and "8521" is too long.
    if (!m_module || digits.isEmpty() || digits.size() > kMaxCallingCodeDigits || digitsOf(digits) != digits)
        return std::nullopt;
    std::array<char, 4> region{};
    if (!m_module->mainRegionOfCallingCode(digits.toInt(), region.data()))
        return std::nullopt;
    return QString::fromLatin1(region.data());
}

QString PhoneNumbering::nationalNumberOfTyped(const QString &isoCode, const QString &typed) const
{
    const QString digits = digitsOf(typed);
    const QString dialCode = dialCodeOfCountry(isoCode);
    if (!m_module || digits.isEmpty() || dialCode.isEmpty())
        return digits;
    int callingCode = 0;
    std::array<char, kNationalNumberBytes> national{};
    const QByteArray text = typed.toUtf8();
    const QByteArray region = isoCode.toUpper().toLatin1();
    const bool possible = m_module->possibleNumber(text.constData(), region.constData(), &callingCode,
                                                   national.data(), national.size());
    // The typed text may carry another country's calling code. With "HK" chosen, "+1 202 555 0123"
    // reads as calling code 1; "+1" is not "+852", so the result is the plain digits
    // "12025550123".
    if (!possible || dialCodeOf(callingCode) != dialCode)
        return digits;
    return QString::fromLatin1(national.data());
}

const PhoneNumbering &phoneNumbering()
{
    // A function-local static is initialised once, even with several threads calling. A failed
    // load is kept as well: it is not tried again, and the warning is logged a single time.
    static const PhoneNumbering numbering = [] {
        QString error;
        const MirrowPhoneNumbers *module = loadPhoneNumbersModule(phoneNumbersModulePath(), &error);
        if (!module)
            qWarning().noquote() << "phone numbers: the phone-number module does not load (" + error +
                                        "); no country list, typed numbers are taken as their digits";
        return PhoneNumbering(module);
    }();
    return numbering;
}

const QList<PhoneCountry> &phoneCountries() { return phoneNumbering().countries(); }

QString dialCodeOfCountry(const QString &isoCode) { return phoneNumbering().dialCodeOfCountry(isoCode); }

std::optional<QString> mainCountryOfDialCode(const QString &dialCode)
{
    return phoneNumbering().mainCountryOfDialCode(dialCode);
}

QString nationalNumberOfTyped(const QString &isoCode, const QString &typed)
{
    return phoneNumbering().nationalNumberOfTyped(isoCode, typed);
}

}  // namespace mirrow::app
