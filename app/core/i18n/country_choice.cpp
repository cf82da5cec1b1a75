/*
 * Converts the country choice to and from its stored text and names countries for display, with
 * ICU first and Qt's English names as the fallback.
 */
#include "country_choice.h"

#include <QStringList>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mirrow::app {

CountryChoice CountryChoice::fromStored(const std::optional<QString> &stored)
{
    CountryChoice choice;
    if (!stored)
        return choice;
    // "jp_us" gives jp chosen, us detected and not automatic; "jp_auto" gives jp for both and
    // automatic. A lone "jp" is not automatic and leaves the detected code empty.
    const QStringList parts = stored->split(QLatin1Char('_'));
    choice.chosen = parts.value(0);
    choice.automatic = parts.contains(QStringLiteral("auto"));
    if (parts.size() >= 2)
        choice.detected = parts[1] == QLatin1String("auto") ? choice.chosen : parts[1];
    return choice;
}

QString CountryChoice::toStored() const
{
    // When automatic, the detected code is not written; reading back takes the chosen one for it.
    return chosen + QLatin1Char('_') + (automatic ? QStringLiteral("auto") : detected);
}

QString countryName(const QString &code, const QLocale &locale)
{
    const QString upper = code.trimmed().toUpper();
    if (upper.size() != 2 || QLocale::codeToTerritory(upper) == QLocale::AnyTerritory)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // If the locale's tag is refused, the name stays empty and Qt's name is used below.
    const icu::Locale display = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    const icu::Locale region("", upper.toLatin1().constData());
    icu::UnicodeString name;
    if (U_SUCCESS(status))
        region.getDisplayCountry(display, name);
    // Both libraries hold UTF-16, so the units are copied as they are.
    const QString text =
        QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
    // Without data for the country ICU answers with the code itself; Qt's own English name is better than that.
    if (text.isEmpty() || text == upper)
        return QLocale::territoryToString(QLocale::codeToTerritory(upper));
    return text;
}

QString regionCountryCode(const QString &region, bool forFlag)
{
    const QString code = region.section(QLatin1Char('_'), 0, 0).toLower();
    if (forFlag && code == QLatin1String("tw"))
        return QStringLiteral("cn");
    return code;
}

}  // namespace mirrow::app
