/*
 * Turns refusal reasons into translated texts and raises refusals as MessageException. A flow
 * hands its table and the service's reason to the lookup; the reason lists further down are
 * ready-made left sides for such rows.
 */
#include "account_rejections.h"

#include "api/endpoints/endpoint_reply.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {

void refuseWith(const QString &key) { throw MessageException(translate(key)); }

void refuseWithFirst(const QStringList &keys) { throw MessageException(translateFirst(keys)); }

std::optional<QString> accountRefusalText(const std::optional<QString> &reason,
                                          std::initializer_list<AccountReasonRow> table)
{
    if (!reason)
        return reason;
    // The first matching row wins, so a reason listed twice takes the earlier row's keys. Matching
    // is case-sensitive: "Not found" would miss a "not found" row and come back untranslated.
    for (const AccountReasonRow &row : table) {
        if (row.reasons.contains(*reason))
            return row.keys.size() == 1 ? translate(row.keys.front()) : translateFirst(row.keys);
    }
    return reason;
}

QStringList alreadyExistsReasons()
{
    // The misspelt entry is matched literally; correcting it would lose that reason's translation.
    return {QStringLiteral("already exsited"), QStringLiteral("already existed"), QStringLiteral("already exists")};
}

QStringList notFoundReasons()
{
    return {QStringLiteral("not found"), QStringLiteral("not found email"), QStringLiteral("not found phone"),
            QStringLiteral("not found username")};
}

QStringList notAcceptedReasons()
{
    return {QStringLiteral("invalid email"), QStringLiteral("invalid phone"), QStringLiteral("invalid username")};
}

QStringList serverTimeoutReasons()
{
    return {QStringLiteral("email server timeout"), QStringLiteral("phone server timeout"),
            QStringLiteral("sms server timeout"), QStringLiteral("server timeout"), QStringLiteral("timeout")};
}

}  // namespace mirrow::app
