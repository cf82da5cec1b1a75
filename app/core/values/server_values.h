#pragma once

#include <QJsonValue>

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace mirrow::app {

// True when the value's text form, lower-cased, is "true", "1" or "on"; false for none and anything else.
bool parseFlag(const QVariant &value);

// A scalar JSON value as the service means it in text: texts as they are, numbers in their shortest exact
// form, flags as "true" / "false"; none for null, maps and lists.
std::optional<QString> scalarText(const QJsonValue &value);

// A value's text read as a real number and truncated towards zero ("30.9" gives 30); 0 for none and for a
// text that is no finite number.
qint64 truncatedNumber(const QJsonValue &value);
// A value's text read as a real number; `fallback` for none and for a text that is no finite number.
double realNumber(const QJsonValue &value, double fallback);

// A server's date-time text as local time. A text with a zone ("Z", "+08:00") is converted to local
// time; one without a zone is a UTC wall-clock time. None for none and for a text that is no date-time.
std::optional<QDateTime> parseServerTime(const std::optional<QString> &text);

// The UTC time with the same calendar fields (year to millisecond) as `time`.
QDateTime wallClockAsUtc(const QDateTime &time);

}  // namespace mirrow::app
