#pragma once

#include <QJsonObject>
#include <QString>

namespace mirrow::app {

// The records UserModel keeps for the signed-in user besides the session itself. Each keeps the service's
// map as it came; the features that fetch them read further members from it.

// The user's agent-programme record.
struct AgentInfo {
    QString status;
    QString email;
    QJsonObject raw;
};

struct Coupon {
    QJsonObject raw;
};

struct StoreCredit {
    QJsonObject raw;
};

struct WithdrawalOption {
    QJsonObject raw;
};

}  // namespace mirrow::app
