#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mirrow::app {

// The records UserModel keeps for the signed-in user besides the session itself; their readers live with
// the features that fetch them (app/api/account).

// The user's agent-programme record; every field is the service's value as text, "" when absent.
struct AgentInfo {
    QString id;
    QString uid;
    QString email;
    QString usdt_wallet_address;
    // "active", "in_review", ...
    QString status;
    QString activated_at;
};

// A discount the user holds or has spent.
struct Coupon {
    QString code;
    // A name per language (an object) or one text; undefined when absent.
    QJsonValue desc;
    QString discountType;
    double discountAmount = 0;
    double minimumOrderAmount = 0;
    std::optional<QString> currency;
    std::optional<QDateTime> endTime;
    std::optional<QDateTime> usedTime;
};

// A gift card: a plan code one user issues and another redeems.
struct StoreCredit {
    QString number;
    // A name per language (an object) or one text; undefined when absent.
    QJsonValue planName;
    // "enable" while it can still be redeemed.
    QString state;
    QString issuer;
    QString redeemer;
    std::optional<QString> senderName;
    std::optional<QString> message;
    std::optional<QDateTime> time;
    std::optional<QDateTime> redeemTime;
    std::optional<QDateTime> expirationDate;
};

// One payout choice of the agent programme: points given for an amount.
struct WithdrawalOption {
    QString id;
    qint64 points = 0;
    qint64 amount = 0;
    std::optional<QString> currency;
};

}  // namespace mirrow::app
