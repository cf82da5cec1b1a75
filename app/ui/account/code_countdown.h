#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace mirrow::app {

// The wait before another verification code may be asked for: 60 s, counted down once a second.
class CodeCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartSeconds = 60;
    static constexpr std::chrono::milliseconds kTick{1000};

    explicit CodeCountdown(QObject *parent = nullptr);

    int seconds() const { return m_seconds; }
    bool running() const { return m_timer.isActive(); }
    // Back to 60 and counting from now (a running count starts over).
    void start();
    // One second passed: down by one while above 0, else the count stops.
    void tick();
    // Stops counting; the value stays.
    void stop();
    // Stops counting at 0, so a new code may be asked for at once.
    void clear();

signals:
    void changed();

private:
    QTimer m_timer;
    int m_seconds = 0;
};

}  // namespace mirrow::app
