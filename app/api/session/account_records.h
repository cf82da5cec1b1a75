#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "per_user_records.h"

namespace mirrow::app {

// The records that belong to the signed-in user: points history, agent status, withdrawal options, coupons,
// store credits and in-app messages. The features that fetch them write them here; they all go together
// when the user changes.
class AccountRecords {
public:
    const QList<QJsonObject> &pointsHistory() const { return m_pointsHistory; }
    const std::optional<AgentInfo> &agentInfo() const { return m_agentInfo; }
    const QList<WithdrawalOption> &withdrawalOptions() const { return m_withdrawalOptions; }
    const QList<Coupon> &unusedCoupons() const { return m_unusedCoupons; }
    const QList<Coupon> &usedCoupons() const { return m_usedCoupons; }
    const QList<StoreCredit> &storeCredits() const { return m_storeCredits; }
    const QHash<QString, QJsonObject> &inAppReadMeta() const { return m_inAppReadMeta; }
    const QHash<QString, QList<QJsonObject>> &inAppMessages() const { return m_inAppMessages; }
    int unreadInAppCount() const { return m_unreadInAppCount; }

    void setPointsHistory(QList<QJsonObject> history) { m_pointsHistory = std::move(history); }
    void setWithdrawalOptions(QList<WithdrawalOption> options) { m_withdrawalOptions = std::move(options); }
    void setCoupons(QList<Coupon> unused, QList<Coupon> used);
    void setStoreCredits(QList<StoreCredit> credits) { m_storeCredits = std::move(credits); }
    void setInAppMessages(QHash<QString, QList<QJsonObject>> messages, QHash<QString, QJsonObject> readMeta,
                          int unreadCount);
    // Installs the agent record, with `sessionEmail` when the record has none.
    void setAgentInfo(std::optional<AgentInfo> info, const std::optional<QString> &sessionEmail);
    // Forgets every record (the agent record too).
    void clear();

    // The fetch sections of these records, forgotten with them.
    static const QList<QString> &sections();

private:
    QList<QJsonObject> m_pointsHistory;
    std::optional<AgentInfo> m_agentInfo;
    QList<WithdrawalOption> m_withdrawalOptions;
    QList<Coupon> m_unusedCoupons;
    QList<Coupon> m_usedCoupons;
    QList<StoreCredit> m_storeCredits;
    QHash<QString, QJsonObject> m_inAppReadMeta;
    QHash<QString, QList<QJsonObject>> m_inAppMessages;
    int m_unreadInAppCount = 0;
};

}  // namespace mirrow::app
