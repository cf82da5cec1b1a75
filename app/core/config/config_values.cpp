/*
 * Turns fetched configuration data into the map that RemoteConfig holds and reads typed values
 * back out of its texts. setRemoteConfig is the step that changes shared state; the other
 * functions return their result and leave storing it to the caller. Bad input is met in two ways:
 * a wrongly shaped reply or site list raises ConfigShapeError, while a single unusable value
 * yields none or a default.
 */
#include "config_values.h"

#include <QJsonDocument>
#include <QStringList>
#include <limits>

#include "core/values/text_forms.h"
#include "core/identity/app_identity.h"
#include "version_rules.h"

namespace mirrow::app {
namespace {

// None marks a JSON null, so its key stays in the map without a value.
std::optional<QString> configText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    QString text = value.isString() ? value.toString() : textForm(value.toVariant());
    // This matches the two characters backslash and n that are left after JSON decoding, not a
    // real line break.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
}

// An absent value decodes as an empty object, not as a failure; callers that must tell the two
// apart test for absence first.
std::optional<QJsonDocument> decoded(const std::optional<QString> &value)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.value_or(QStringLiteral("{}")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// The keys of a valid JSON object text, in the order they are written.
QStringList topLevelKeys(const QByteArray &raw)
{
    // Bytes are scanned without checks for balance, so the text must already have parsed as JSON.
    // In {"b":{"x":1},"a":2} the "x" lies at depth 2 and is skipped, and the comma at depth 1
    // announces the next key, which gives b, a.
    QStringList keys;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char ch = raw.at(i);
        if (ch == '"') {
            const qsizetype start = i;
            // Skipping the byte after a backslash keeps an escaped quote from ending the string
            // early.
            for (++i; i < raw.size() && raw.at(i) != '"'; ++i)
                if (raw.at(i) == '\\')
                    ++i;
            if (depth == 1 && expectKey) {
                // Wrapped in brackets, the raw key becomes a JSON document of its own, so the
                // parser resolves its escapes and the result equals the key in QJsonObject.
                const QByteArray wrapped = '[' + raw.mid(start, i - start + 1) + ']';
                keys.append(QJsonDocument::fromJson(wrapped).array().at(0).toString());
                // Cleared so that a string value after the colon is not taken for a key.
                expectKey = false;
            }
        } else if (ch == '{' || ch == '[') {
            ++depth;
            expectKey = depth == 1 && ch == '{';
        } else if (ch == '}' || ch == ']') {
            --depth;
        } else if (ch == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

}  // namespace

RemoteConfig::Values configValuesFrom(const QJsonObject &data)
{
    QJsonObject source;
    if (data.contains(QLatin1String("config"))) {
        // A "config" member that is present but null also raises the error; it does not fall back
        // to the legacy layout.
        const QJsonValue config = data.value(QLatin1String("config"));
        if (!config.isObject())
            throw ConfigShapeError("the configuration is not an object");
        source = config.toObject();
    } else {
        source = data.value(QLatin1String("const")).toObject().value(QLatin1String("kv")).toObject();
    }
    RemoteConfig::Values values;
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        values.insert(it.key(), configText(it.value()));
    return values;
}

void setRemoteConfig(const QJsonObject &data, const std::optional<QString> &language)
{
    // Built completely before the replacement, so an exception leaves the applied map as it was.
    RemoteConfig::Values values = configValuesFrom(data);
    // Inserted last, so it overrides a "currentLang" that came with the data.
    values.insert(QStringLiteral("currentLang"), language.value_or(AppIdentity::lang()));
    RemoteConfig::instance().replace(std::move(values));
}

QVariantMap nextUpdateInfo(const QVariantMap &previous, const QJsonObject &data)
{
    QJsonObject description;
    if (data.contains(QLatin1String("app_update"))) {
        const QJsonValue update = data.value(QLatin1String("app_update"));
        if (!update.isObject())
            throw ConfigShapeError("the update description is not an object");
        description = update.toObject();
    } else {
        description = data.value(QLatin1String("const")).toObject().value(QLatin1String("update")).toObject();
    }
    // Of the previous description only this flag is carried over; its other entries are dropped.
    QVariantMap info{{QStringLiteral("isUpdating"), previous.value(QStringLiteral("isUpdating"), false)}};
    for (auto it = description.constBegin(); it != description.constEnd(); ++it)
        info.insert(it.key(), it.value().toVariant());
    return info;
}

std::optional<QJsonValue> channelPatternValue(const std::optional<QString> &value, const QString &channel)
{
    const std::optional<QJsonDocument> document = decoded(value);
    if (!document || !document->isObject())
        return std::nullopt;
    // QJsonObject sorts its keys, so the entries are walked in the order the text wrote them.
    const QJsonObject object = document->object();
    const QStringList order = topLevelKeys(value.value_or(QStringLiteral("{}")).toUtf8());
    // The first match in written order wins, so a narrow pattern must stand before a broad one.
    // With {"play*":1,"*":2} the channel "play-eu" gets 1, whereas sorted keys would try "*"
    // first.
    for (const QString &pattern : order)
        if (matchesWildcard(pattern, channel))
            return object.value(pattern);
    return std::nullopt;
}

std::optional<QJsonObject> routingModesFrom(const std::optional<QString> &value)
{
    // Without this test an absent value would decode to an empty object and look like real routing
    // modes.
    if (!value)
        return std::nullopt;
    const std::optional<QJsonDocument> document = decoded(value);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

std::optional<qint64> configInteger(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    // " 12 " gives 12, while "1.5" and an empty text give none.
    const qint64 number = value->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

int popupLimitFrom(const std::optional<QString> &value)
{
    const std::optional<qint64> number = configInteger(value);
    // The range is checked before narrowing to int; zero and negative limits pass through
    // unchanged.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return 3;
    return int(*number);
}

QJsonArray popularSitesFrom(const QString &value, const QJsonArray &current)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw ConfigShapeError("the popular sites are not a JSON list");
    QJsonArray sites;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject())
            throw ConfigShapeError("a popular site is not an object");
        QJsonObject site = item.toObject();
        QString logo;
        // The first current site with the same name supplies the logo. If the current list has A
        // with "a.png", incoming A and B get "a.png" and "".
        for (const QJsonValue &known : current) {
            const QJsonObject old = known.toObject();
            if (old.value(QLatin1String("name")) == site.value(QLatin1String("name"))) {
                logo = old.value(QLatin1String("logo")).toString();
                break;
            }
        }
        // Overwrites a logo that came with the configuration, even with an empty one.
        site.insert(QStringLiteral("logo"), logo);
        sites.append(site);
    }
    return sites;
}

}  // namespace mirrow::app
