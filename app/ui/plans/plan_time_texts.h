#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "api/session/user.h"

namespace mirrow::app {

// Time left until the record's plan ends at `now`: zero without a record, without an end time, or with less
// than one second left (the session's own rule, on a clock the caller chooses).
std::chrono::milliseconds planTimeLeft(const std::optional<User> &user, const QDateTime &now);

// Whether the record says its plan time is over: a loaded record with an end time less than a second away.
// No record, or one without an end time, says nothing.
bool recordReportsNoTime(const std::optional<User> &user, const QDateTime &now);

// Whether the record says its traffic is used up: a loaded record with no traffic left.
bool recordReportsNoData(const std::optional<User> &user);

// "H:MM:SS" of whole seconds: hours without a leading zero, minutes and seconds with two digits.
QString clockText(qint64 seconds);

// The first of `keys` the language's table holds, with the whole days of `seconds` as {{days}}, the unit
// as {{day_unit}} and "+" as {{day_plus}} when the seconds go beyond the whole days.
QString daysText(const QStringList &keys, qint64 seconds);

}  // namespace mirrow::app
