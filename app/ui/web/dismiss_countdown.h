#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/timing/second_countdown.h"

namespace mirrow::app {

// A sheet's countdown to its own close: it shows `seconds` down to 0, a second each on the whole seconds
// of the close, and ends a second after 0 showed. It counts only while `watched` can be seen: put away, it
// keeps what was left of its second and goes on from the value the user saw.
class DismissCountdown : public QObject {
    Q_OBJECT
public:
    DismissCountdown(int seconds, std::shared_ptr<CountdownClock> clock, QWidget *watched);

    // Starts from the full count again.
    void start();
    // No countdown until the next start.
    void stop();
    // The value shown; none while stopped.
    std::optional<int> shown() const;

signals:
    void changed();
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resume();
    void pause();

    qint64 m_fullMs;
    QPointer<QWidget> m_watched;
    SecondCountdown m_countdown;
    bool m_on = false;
    // What is left while paused (or not yet shown).
    qint64 m_leftMs = 0;
};

}  // namespace mirrow::app
