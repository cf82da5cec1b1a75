#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "api/reply_envelope.h"
#include "core/message_error.h"

namespace mirrow::app {

// A reply member with a shape other than the one read (a `data` that is not a map, say).
class ReplyShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of a reason table: the service's reason texts (compared exactly) and the translation key they map to.
struct ReasonRow {
    QStringList reasons;
    QString key;
};

// The translation of the first row that lists `reason`; else `fallbackKey` translated, or, without a
// fallback key, the reason itself.
std::optional<QString> reasonText(const std::optional<QString> &reason, std::initializer_list<ReasonRow> table,
                                  const std::optional<QString> &fallbackKey = std::nullopt);

// Raises the ApiException of an error envelope.
[[noreturn]] void raiseApiError(const ReplyEnvelope &reply);

// The reply's `data` as a map; ReplyShapeError when it is something else.
QJsonObject dataMap(const ReplyEnvelope &reply);

// The reply's "reason" member of `data`, none when absent or not a text.
std::optional<QString> replyReason(const QJsonObject &data);

// How every endpoint wrapper reads its reply: an error envelope raises ApiException; `data` with "status"
// "ok" is the result; any other `data` raises MessageException with `refusalText` (the reason itself
// unless the endpoint maps it).
template <typename RefusalText>
QJsonObject okData(const ReplyEnvelope &reply, RefusalText refusalText)
{
    if (reply.isError())
        raiseApiError(reply);
    QJsonObject data = dataMap(reply);
    if (data.value(QLatin1String("status")).toString() == QLatin1String("ok"))
        return data;
    throw MessageException(refusalText(replyReason(data)));
}

inline QJsonObject okData(const ReplyEnvelope &reply)
{
    return okData(reply, [](const std::optional<QString> &reason) { return reason; });
}

}  // namespace mirrow::app
