#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace mirrow::app {

// The country used for node lists: chosen by hand or following the one detected from the public address.
// Stored as one text: the chosen code, "_", then "auto" when it follows the detected one, else the detected
// code ("jp_auto"; "jp_us" for jp chosen by hand while us is detected).
struct CountryChoice {
    QString chosen;
    QString detected;
    bool automatic = true;

    // Nothing stored reads as no choice, automatic, nothing detected.
    static CountryChoice fromStored(const std::optional<QString> &stored);
    QString toStored() const;
};

// The name of the country `code` (ISO 3166 alpha-2, any case) in `locale`, from the platform's locale data;
// empty when the code names no country.
QString countryName(const QString &code, const QLocale &locale);

// The lower-cased text before the first "_" of a region; for flag images "tw" becomes "cn".
QString regionCountryCode(const QString &region, bool forFlag = false);

}  // namespace mirrow::app
