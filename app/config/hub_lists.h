#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The list a configured "|"-separated text makes of a saved list: the configured entries in their order,
// then the saved ones, each once. None when the text is absent or empty, or when the result holds the same
// entries as the saved list (the configuration only ever adds entries).
std::optional<QStringList> mergedHubList(const std::optional<QString> &configured, const QStringList &saved);

// Adds the configured API hosts ("hub_domains") and host-list pages ("hub_needles") to the saved lists and
// stores a list that changed ("hostList" ordered by health, "needleList" as it is). Never fails.
QCoro::Task<> updateHubLists();

}  // namespace mirrow::app
