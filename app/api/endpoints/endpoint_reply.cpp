/*
 * Turns a service reply into a value or an exception. The header's okData calls raiseApiError for
 * an error envelope, reads the payload through dataMap and takes a refusal's reason from
 * replyReason; reasonText can then map that reason to a translation.
 */
#include "endpoint_reply.h"

#include "api/api_exception.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {

std::optional<QString> reasonText(const std::optional<QString> &reason, std::initializer_list<ReasonRow> table,
                                  const std::optional<QString> &fallbackKey)
{
    if (reason) {
        // Rows are tried in order, so a reason listed twice takes the earlier row's key.
        for (const ReasonRow &row : table) {
            if (row.reasons.contains(*reason))
                return translate(row.key);
        }
    }
    if (fallbackKey)
        return translate(*fallbackKey);
    return reason;
}

void raiseApiError(const ReplyEnvelope &reply)
{
    throw initApiException(reply.error());
}

QJsonObject dataMap(const ReplyEnvelope &reply)
{
    const QJsonValue data = reply.data();
    if (!data.isObject())
        throw ReplyShapeError("the reply's data is not a map");
    return data.toObject();
}

std::optional<QString> replyReason(const QJsonObject &data)
{
    const QJsonValue reason = data.value(QLatin1String("reason"));
    // An empty text still counts as a reason; only a non-text member gives none.
    if (!reason.isString())
        return std::nullopt;
    return reason.toString();
}

}  // namespace mirrow::app
