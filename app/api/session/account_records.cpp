/*
 * Keeps the signed-in user's fetched records in memory and replaces them as whole values. Setters
 * that take several values install them together, so a list and its counterpart come from the same
 * call.
 */
#include "account_records.h"

namespace mirrow::app {

void AccountRecords::setCoupons(QList<Coupon> unused, QList<Coupon> used)
{
    m_unusedCoupons = std::move(unused);
    m_usedCoupons = std::move(used);
}

void AccountRecords::setInAppMessages(QHash<QString, QList<QJsonObject>> messages,
                                      QHash<QString, QJsonObject> readMeta, int unreadCount)
{
    m_inAppMessages = std::move(messages);
    m_inAppReadMeta = std::move(readMeta);
    m_unreadInAppCount = unreadCount;
}

void AccountRecords::setAgentInfo(std::optional<AgentInfo> info, const std::optional<QString> &sessionEmail)
{
    // Fills in the e-mail only for a record that exists and lacks one; passing none stays none and
    // so removes the record.
    if (info && info->email.isEmpty() && sessionEmail && !sessionEmail->isEmpty())
        info->email = *sessionEmail;
    m_agentInfo = std::move(info);
}

void AccountRecords::clear()
{
    m_pointsHistory.clear();
    m_agentInfo.reset();
    m_withdrawalOptions.clear();
    m_unusedCoupons.clear();
    m_usedCoupons.clear();
    m_storeCredits.clear();
    m_inAppMessages.clear();
    m_inAppReadMeta.clear();
    m_unreadInAppCount = 0;
}

const QList<QString> &AccountRecords::sections()
{
    // Has to stay in step with clear(): a section missing here would still count as fetched after
    // its records are gone.
    static const QList<QString> names{QStringLiteral("share_history"),      QStringLiteral("agent_status"),
                                      QStringLiteral("withdrawal_options"), QStringLiteral("user_coupons"),
                                      QStringLiteral("store_credits"),      QStringLiteral("in_app_message")};
    return names;
}

}  // namespace mirrow::app
