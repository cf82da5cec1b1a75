#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

#include "card_looks.h"
#include "user_card.h"

class QTimer;

namespace mirrow::app {

class PlanValueButton;
class UserModel;

// The account page's row of two buttons: the plan button shows the plan's expiry or the data left (a tap
// switches between them; red when the plan is over or the data used up) and the points button opens the
// referral page. In the plan's last hour a one-minute timer finds the moment the plan runs out.
class AccountSummaryCard : public UserCard {
    Q_OBJECT
public:
    explicit AccountSummaryCard(CardClock clock = systemCardClock(), QWidget *parent = nullptr);

    // One period of the minute timer.
    void tick();

    bool timerRunning() const;
    bool timeExpired() const { return m_timeExpired; }
    bool dataUsedUp() const { return m_dataUsedUp; }
    bool showingData() const { return m_showingData; }
    PlanValueButton *planButton() const { return m_plan; }
    PlanValueButton *pointsButton() const { return m_points; }

protected:
    void dependenciesChanged() override;

private:
    void stopTimer();
    void paint();

    CardClock m_clock;
    PlanValueButton *m_plan = nullptr;
    PlanValueButton *m_points = nullptr;
    QTimer *m_timer = nullptr;
    std::chrono::milliseconds m_timeLeft{0};
    QString m_dataText;
    qint64 m_pointCount = 0;
    bool m_timeExpired = false;
    bool m_dataUsedUp = false;
    bool m_showingData = false;
};

}  // namespace mirrow::app
