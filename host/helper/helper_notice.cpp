/*
 * Picks the words of the notice for a lost helper. helperUnavailableTexts reads the stored
 * language, appLanguage settles it to one of two codes, and appTableText looks up the title and
 * the body. Each lookup opens and parses the JSON table again, as nothing is kept between calls.
 */
#include "helper_notice.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/platform_registry.h"
#include "platform/preferences.h"

namespace mirrow::host {
namespace {

const QString kEnglish = QStringLiteral("en");
const QString kChinese = QStringLiteral("zh_hans");
// The app's tables are a few kilobytes; a resource far larger is not one of them.
constexpr qint64 kTableCap = 1024 * 1024;

QJsonObject appTable(const QString &language)
{
    QFile file(QStringLiteral(":/lib/l10n/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kTableCap)
        return {};
    // Malformed JSON, or a top level that is not an object, also gives an empty table, so the
    // lookup moves on.
    return QJsonDocument::fromJson(file.read(kTableCap)).object();
}

}  // namespace

QString appLanguage(const std::optional<QVariant> &storedLanguage, const QLocale &system)
{
    const QString stored = storedLanguage ? storedLanguage->toString() : QString();
    if (stored == kEnglish || stored == kChinese)
        return stored;
    return system.language() == QLocale::Chinese ? kChinese : kEnglish;
}

QString appTableText(const QString &language, const QString &key)
{
    for (const QString &table : {language, kEnglish}) {
        const QJsonValue text = appTable(table).value(key);
        // An empty translation counts as a missing one.
        if (text.isString() && !text.toString().isEmpty())
            return text.toString();
    }
    return key;
}

HelperNoticeTexts helperUnavailableTexts()
{
    // Stays empty when no Preferences is registered; the system's locale then decides.
    std::optional<QVariant> stored;
    if (auto preferences = mirrow::platform::registry().find<mirrow::platform::Preferences>())
        stored = preferences->value(QStringLiteral("langCode"));
    const QString language = appLanguage(stored, QLocale::system());
    return {appTableText(language, QStringLiteral("vpn_helper_unavailable_title")),
            appTableText(language, QStringLiteral("vpn_helper_unavailable_body"))};
}

}  // namespace mirrow::host
