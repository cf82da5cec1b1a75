#pragma once

#include <QJsonObject>
#include <QString>

namespace mirrow::app {

// The preference that keeps the user's split rules: a JSON object from routing mode key to a list of
// rules (an older form keeps lists of plain texts).
inline constexpr const char kSplitRouteRulesKey[] = "splitRouteRules";

// Every split mode starts with the one rule that applies the service's own rules.
QJsonObject defaultSplitRouteRules();

// The stored text as a rules map: each member is a list of objects or a list of texts; members of any other
// shape are dropped. A text that does not decode gives an empty map.
QJsonObject decodeSplitRouteRules(const QString &stored);

}  // namespace mirrow::app
