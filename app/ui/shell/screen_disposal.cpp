#include "screen_disposal.h"

namespace mirrow::app {
namespace {

// Deletes `object` now when the screen made it; one it lent from elsewhere is only silenced.
void releaseOwned(QObject *object, QObject *screen)
{
    if (!object)
        return;
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    for (QObject *parent = object->parent(); parent; parent = parent->parent()) {
        if (parent == screen) {
            delete object;
            return;
        }
    }
}

}  // namespace

// A timer or an animation: stopped first, then let go of if the screen owns it.
template <typename Running>
void ScreenDisposal::stopThenRelease(Running *running)
{
    QPointer<Running> held(running);
    m_steps.append([held, this] {
        if (!held)
            return;
        held->stop();
        releaseOwned(held, m_screen);
    });
}

ScreenDisposal &ScreenDisposal::timer(QTimer *timer)
{
    stopThenRelease(timer);
    return *this;
}

ScreenDisposal &ScreenDisposal::animation(QAbstractAnimation *animation)
{
    stopThenRelease(animation);
    return *this;
}

ScreenDisposal &ScreenDisposal::control(QWidget *control)
{
    QPointer<QWidget> held(control);
    m_steps.append([held] {
        if (!held)
            return;
        // Its listeners are the screen's own; none of them may run for a screen that is going.
        QObject::disconnect(held, nullptr, nullptr, nullptr);
        held->clearFocus();
    });
    return *this;
}

ScreenDisposal &ScreenDisposal::focus(QWidget *widget)
{
    QPointer<QWidget> held(widget);
    m_steps.append([held] {
        if (!held)
            return;
        held->clearFocus();
        held->setFocusPolicy(Qt::NoFocus);
    });
    return *this;
}

ScreenDisposal &ScreenDisposal::step(std::function<void()> release)
{
    m_steps.append(std::move(release));
    return *this;
}

void ScreenDisposal::run()
{
    if (m_ran)
        return;
    m_ran = true;
    for (const std::function<void()> &release : std::as_const(m_steps))
        if (release)
            release();
    m_steps.clear();
}

}  // namespace mirrow::app
