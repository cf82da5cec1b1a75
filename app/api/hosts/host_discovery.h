#pragma once

#include <QJsonObject>
#include <QList>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/field_map.h"

namespace mirrow::app {

struct DiscoveryOptions {
    std::function<void()> onHostFound;
    bool keepManualHost = false;
    // Skip the run when the last one started less than this long ago.
    std::optional<std::chrono::milliseconds> minInterval;
    // Receives the failures grouped by error code when every source failed; empty: not wanted.
    std::function<void(const QList<QJsonObject> &)> onAllFailed;
};

// Looks for a working API host in five sources, one after another: the known hosts, the saved pages, the
// install channel's hosts, the built-in hosts and the built-in pages. The first source that confirms a
// host ends the run with a report of the failed hosts to the service (which answers with fresh lists).
// A run that is not skipped ends in exactly one of `onHostFound` and `onAllFailed` (when given). Never
// raises.
QCoro::Task<> discoverHosts(DiscoveryOptions options);

// Runs discovery again at most once per "domain_check_period" minutes (default 2), keeping the
// administrator's manual host when it is the base URL. Not waited for.
void recheckHosts();

// The report fields of a run's failures: "hub_invalid", "msg", "error_type" and "error_code", one entry
// per failure in the same order, null where a value is missing.
FieldMap failureReportFields(const QList<QJsonObject> &failures);

// The failures with an error message, one per error code in order of first appearance; a group that does
// not hold every failure gives a copy whose message has the group's size appended.
QList<QJsonObject> groupFailures(const QList<QJsonObject> &failures);

}  // namespace mirrow::app
