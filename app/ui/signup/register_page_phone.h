/*
 * Keeps a phone number, its dialling code and its country together as one comparable value, and
 * declares the helpers that pick and restrict the country.
 */
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace mirrow::app {

// Stand-in for the shared phone-number value until it is merged: the same names and meanings.
struct PhoneNumberValue {
    QString phoneNumber;
    QString dialCode;
    QString isoCode;

    static PhoneNumberValue ofCountry(const QString &isoCode) { return {QString(), QString(), isoCode}; }
    bool hasNumber() const { return !phoneNumber.isEmpty(); }
    QString nationalPart() const
    {
        QString national = phoneNumber;
        if (!dialCode.isEmpty())
            national.remove(dialCode);
        return national;
    }
    // Drops one leading plus, so "+15550100" gives "15550100"; without a number the result is
    // none, not an empty text.
    std::optional<QString> accountText() const
    {
        if (phoneNumber.isEmpty())
            return std::nullopt;
        return phoneNumber.startsWith(QLatin1Char('+')) ? phoneNumber.mid(1) : phoneNumber;
    }
    bool operator==(const PhoneNumberValue &) const = default;
};

QStringList allowedPhoneCountries();
QString defaultPhoneIsoCode();
PhoneNumberValue restrictedToCountries(const PhoneNumberValue &value, const QStringList &allowed);

}  // namespace mirrow::app

// Lets the value travel in a QVariant; the macro must stand outside the namespace.
Q_DECLARE_METATYPE(mirrow::app::PhoneNumberValue)
