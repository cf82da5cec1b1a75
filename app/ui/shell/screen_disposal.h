#pragma once

#include <QAbstractAnimation>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace mirrow::app {

// The release step of a screen: what the screen made for itself (timers, animations, text and tab
// controls, focusable fields), released in the order of its fields, once, from the screen's destructor, so
// nothing it owned fires, animates or takes the focus while the rest of the widget tree is torn down.
// Listeners on those objects go with them; work the screen started elsewhere (a request, a test) is left
// running.
//
//     ScreenDisposal(this).timer(m_countdown).animation(m_fade).focus(m_field).run();
class ScreenDisposal {
public:
    explicit ScreenDisposal(QObject *screen) : m_screen(screen) {}

    // Cancels a timer the screen still holds (running or run out); a timer it never made or dropped is skipped.
    ScreenDisposal &timer(QTimer *timer);
    // Stops the animation and lets it go.
    ScreenDisposal &animation(QAbstractAnimation *animation);
    // A text field or any other control that takes input: its signals are cut (all but destroyed(), which
    // Qt's style-sheet style forgets the widget by) and it gives up the focus before it goes.
    ScreenDisposal &control(QWidget *control);
    // A focusable widget: it leaves the focus chain first, so the focus never moves onto a dying screen.
    ScreenDisposal &focus(QWidget *widget);
    // Anything else the screen owns, released by `release`.
    ScreenDisposal &step(std::function<void()> release);

    // Runs the steps in the order they were added; a second run does nothing.
    void run();

private:
    template <typename Running>
    void stopThenRelease(Running *running);
    QPointer<QObject> m_screen;
    QList<std::function<void()>> m_steps;
    bool m_ran = false;
};

}  // namespace mirrow::app
