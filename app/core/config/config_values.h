#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include "remote_config.h"

namespace mirrow::app {

// A configuration reply whose "config" or "app_update" member is there but is not an object.
class ConfigShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key/value map of configuration data: its "config" object (current API), else "const"."kv" (legacy),
// else nothing. Values become texts; a literal backslash-n becomes a line break and "&nbsp;" a space.
RemoteConfig::Values configValuesFrom(const QJsonObject &data);

// Replaces the applied map with the one `data` carries and records the language it was applied for
// ("currentLang"; the app's language when none is given).
void setRemoteConfig(const QJsonObject &data, const std::optional<QString> &language = std::nullopt);

// The update description: the previous "isUpdating" (false when absent), then every entry of "app_update",
// else of "const"."update".
QVariantMap nextUpdateInfo(const QVariantMap &previous, const QJsonObject &data);

// The value of the first entry of a JSON object whose key, as a wildcard pattern, matches the channel; none
// when the text does not decode to an object or no key matches (the reader then keeps its previous value).
std::optional<QJsonValue> channelPatternValue(const std::optional<QString> &value, const QString &channel);

// The routing modes a value decodes to; none when absent or not a JSON object.
std::optional<QJsonObject> routingModesFrom(const std::optional<QString> &value);

// An integer text, else 3.
int popupLimitFrom(const std::optional<QString> &value);

// A JSON list of site objects, each with the logo of the current site of the same name ("" when none has
// one). Raises ConfigShapeError when the text is not a list of objects.
QJsonArray popularSitesFrom(const QString &value, const QJsonArray &current);

// An integer configuration text (surrounding spaces allowed); none when absent or not an integer.
std::optional<qint64> configInteger(const std::optional<QString> &value);

}  // namespace mirrow::app
