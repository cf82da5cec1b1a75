/*
 * Reads the allowed and default phone countries from the remote configuration, and swaps a phone
 * value of a disallowed country for an empty one.
 */
#include "register_page_phone.h"

#include <QLocale>

#include "core/config/remote_config.h"

namespace mirrow::app {

QStringList allowedPhoneCountries()
{
    const std::optional<QString> listed = RemoteConfig::instance().value(QStringLiteral("phone_countries"));
    if (!listed)
        return {QStringLiteral("CN")};
    QStringList countries;
    // For example, "us| gb|" gives US and GB.
    for (const QString &part : listed->toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            countries.append(part.trimmed());
    return countries;
}

QString defaultPhoneIsoCode()
{
    const std::optional<QString> preset = RemoteConfig::instance().value(QStringLiteral("default_iso_code"));
    return preset ? preset->toUpper() : QLocale::territoryToCode(QLocale::system().territory());
}

PhoneNumberValue restrictedToCountries(const PhoneNumberValue &value, const QStringList &allowed)
{
    // An empty list means no restriction. The match is case-sensitive, so isoCode must be upper
    // case like the list.
    if (allowed.isEmpty() || allowed.contains(value.isoCode))
        return value;
    return PhoneNumberValue::ofCountry(allowed.first());
}

}  // namespace mirrow::app
