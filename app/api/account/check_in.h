#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"

namespace mirrow::app {

class ApiClient;
class UserModel;

// The check-in, or with `statusQuery` only its counters. A refused check-in raises ApiException built from
// the refusal's data (its "reason", "error_key" and "next_available_checkin_time" travel with it); a status
// query answers its data whatever its status.
QCoro::Task<QJsonObject> requestCheckIn(ApiClient &client, QString token, bool statusQuery);

// Checks the signed-in user in and answers the check-in reply's data once the user's status has been
// refreshed; a failed status refresh afterwards goes to the model's error path. A failed check-in is thrown
// as the account flows throw (after the model's error path; FlowDropped: nothing to show).
QCoro::Task<QJsonObject> checkIn(UserModel &model);

// Fetches the counters while a host is confirmed and the user is signed in, at most once a second; every
// failure is dropped. Never raises.
QCoro::Task<> refreshCheckInStatus(UserModel &model);

// Takes the counters of a check-in reply into the session (only when all three are integers) and its
// refetch time (only a real one). No notification.
void applyCheckInStatus(UserModel &model, const std::optional<QJsonObject> &data);

// When the check-in status should be fetched again; none until a reply names a time.
std::optional<QDateTime> &nextCheckInRefetchTime();

}  // namespace mirrow::app
