#pragma once

#include <QObject>
#include <QString>
#include <exception>

#include "core/timing/second_countdown.h"

class QWidget;

namespace mirrow::app {

// The wait before another verification code may be asked for, counted down on the whole seconds of its
// end (on the default countdown clock, which a test moves by hand).
class CodeCountdown : public QObject {
    Q_OBJECT
public:
    // The usual wait between two codes sent to a mailbox or a phone.
    static constexpr int kStartSeconds = 60;

    explicit CodeCountdown(QObject *parent = nullptr);

    int secondsLeft() const { return m_seconds; }
    // A request is allowed.
    bool ready() const { return m_seconds < 1; }
    bool running() const { return m_countdown.running(); }

    // Starts (or restarts) from `seconds`.
    void start(int seconds = kStartSeconds);
    // Stops counting; the value stays.
    void stop() { m_countdown.stop(); }
    // Ends at once: 0 left, the countdown stopped, so a new code may be asked for.
    void cancel();

signals:
    void changed();

private:
    SecondCountdown m_countdown;
    int m_seconds = 0;
};

// Shows the failure of a verification-code request over `context`: the failure icon, `title` in red and the
// error's text, except the service's "over limit", which reads as "code_over_limit". Returns whether it was
// "over limit": then the countdown goes on, after any other failure a new code may be asked for at once.
bool showCodeRequestFailure(QWidget *context, std::exception_ptr error, const QString &title,
                            const QString &dialogName = QStringLiteral("dialog"));

}  // namespace mirrow::app
