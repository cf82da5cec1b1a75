#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace mirrow::host {

struct HelperNoticeTexts {
    QString title;
    QString body;
};

// The app's language for texts the host shows: the language the app keeps in its preference "langCode"
// when it is one the app has ("en", "zh_hans"), else the app's own rule for the system's language (any
// Chinese gives "zh_hans", anything else "en").
QString appLanguage(const std::optional<QVariant> &storedLanguage, const QLocale &system);

// The text of `key` in the app's translation table for `language` (the app library carries the tables as
// Qt resources), the English one when that table lacks it, and the key itself when no table has it.
QString appTableText(const QString &language, const QString &key);

// The notice that the helper was lost, in the language the app shows.
HelperNoticeTexts helperUnavailableTexts();

}  // namespace mirrow::host
