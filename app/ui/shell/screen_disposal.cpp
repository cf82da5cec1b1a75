#include "screen_disposal.h"

#include <QMetaMethod>

namespace mirrow::app {
namespace {

// Cuts every listener of `object`'s signals but those of destroyed(): Qt's style-sheet style forgets a
// widget's cached rules by that signal, and a widget cut off from it leaves them behind under its address,
// for good, once for every screen that made it.
void silence(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod signal = meta->method(i);
        if (signal.methodType() == QMetaMethod::Signal && signal.name() != QByteArrayLiteral("destroyed"))
            QObject::disconnect(object, signal, nullptr, QMetaMethod());
    }
}

// Deletes `object` now when the screen made it; one it lent from elsewhere is only silenced.
void releaseOwned(QObject *object, QObject *screen)
{
    if (!object)
        return;
    silence(object);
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
        silence(held);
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
