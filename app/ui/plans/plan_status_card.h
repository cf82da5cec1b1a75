#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "core/timing/second_countdown.h"
#include "user_card.h"

namespace mirrow::app {

class PlanValueButton;
class UserModel;

// What the plan status card reaches beyond the account store; the composition root fills it.
struct PlanStatusServices {
    // The time the plan's end is measured against and the card counts down on (milliseconds since the epoch).
    std::shared_ptr<CountdownClock> clock = defaultCountdownClock();
    // Switches the tunnel off (the VPN controller's turn-off).
    std::function<void()> turnOff;
    // Whether an API host has answered in this run: before that, no record is trusted to end a tunnel.
    std::function<bool()> hostAnswered;
};

// The home screen's plan card: the time left (days, or H:MM:SS counted down on the plan's end's whole
// seconds in the last day, the fraction dropped) or the data left, a tap switching between them. When a loaded record says the plan time or the
// data ran out it switches the tunnel off, and an expired order's renewal prompt shows once per order,
// also across restarts.
class PlanStatusCard : public UserCard {
    Q_OBJECT
public:
    // Without `users` the card follows the account store of the view tree it is put into.
    explicit PlanStatusCard(PlanStatusServices services, UserModel *users = nullptr, QWidget *parent = nullptr);

    bool timerRunning() const { return m_countdown->running(); }
    bool timeExpired() const { return m_timeExpired; }
    bool dataUsedUp() const { return m_dataUsedUp; }
    bool showingData() const { return m_showingData; }
    bool promptOpen() const { return m_promptOpen; }
    const QString &timeText() const { return m_timeText; }
    PlanValueButton *button() const { return m_button; }

protected:
    void dependenciesChanged() override;

private:
    // The plan is over: marks it and, once per order, schedules the renewal prompt.
    void handleExpiry();
    void turnOffForRecord();
    // The countdown showed 0:00:00 for the plan's last second and the plan's end came.
    void countdownEnded();
    void paint();

    PlanStatusServices m_services;
    PlanValueButton *m_button = nullptr;
    SecondCountdown *m_countdown = nullptr;
    std::chrono::milliseconds m_timeLeft{0};
    QString m_dataText;
    QString m_timeText = QStringLiteral("0:00:00");
    bool m_timeExpired = false;
    bool m_dataUsedUp = false;
    bool m_showingData = false;
    bool m_promptOpen = false;
};

}  // namespace mirrow::app
