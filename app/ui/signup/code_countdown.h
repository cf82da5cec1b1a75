#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>

class QWidget;

namespace mirrow::app {

// The wait before another verification code may be asked for, counted down once a second by a periodic
// timer that stops on the tick after it reached 0. `tick` is the timer's step, so a test drives the
// countdown without waiting for real seconds.
class CodeCountdown : public QObject {
    Q_OBJECT
public:
    // The usual wait between two codes sent to a mailbox or a phone.
    static constexpr int kStartSeconds = 60;
    static constexpr std::chrono::milliseconds kTickInterval{1000};

    explicit CodeCountdown(QObject *parent = nullptr);

    int secondsLeft() const { return m_seconds; }
    // A request is allowed.
    bool ready() const { return m_seconds < 1; }
    bool running() const { return m_timer.isActive(); }

    // Starts (or restarts) from `seconds`.
    void start(int seconds = kStartSeconds);
    // Stops counting; the value stays.
    void stop() { m_timer.stop(); }
    // Ends at once: 0 left, the timer stopped, so a new code may be asked for.
    void cancel();
    // One step of the timer: a second less while some are left, else the timer stops.
    void tick();
    // The time between two steps; tests that step the countdown themselves make it long.
    void setTickInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

signals:
    void changed();

private:
    QTimer m_timer;
    int m_seconds = 0;
};

// Shows the failure of a verification-code request over `context`: the failure icon, `title` in red and the
// error's text, except the service's "over limit", which reads as "code_over_limit". Returns whether it was
// "over limit": then the countdown goes on, after any other failure a new code may be asked for at once.
bool showCodeRequestFailure(QWidget *context, std::exception_ptr error, const QString &title,
                            const QString &dialogName = QStringLiteral("dialog"));

}  // namespace mirrow::app
