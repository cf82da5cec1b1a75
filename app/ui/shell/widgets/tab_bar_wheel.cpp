/*
 * An application-wide event filter catches wheel events aimed at a tab bar, looks up the bar's
 * parents for a scroll area and sends that area's viewport a copy instead. Other events, and bars
 * with no scroll area around them, pass through untouched.
 */
#include "tab_bar_wheel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QWheelEvent>

namespace mirrow::app {
namespace {

// The nearest scrolling page around `widget`, or null.
QAbstractScrollArea *scrollingPageOf(QWidget *widget)
{
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent))
            return area;
    return nullptr;
}

class TabBarWheelRelay final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *tabs = qobject_cast<QTabBar *>(watched);
        QAbstractScrollArea *page = tabs ? scrollingPageOf(tabs) : nullptr;
        if (!page)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *viewport = page->viewport();
        const QPointF position = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent relayed(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                            wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                            wheel->pointingDevice());
        // The copy passes this same filter again, but its target is the viewport and not a tab
        // bar, so it is let through and nothing loops.
        QCoreApplication::sendEvent(viewport, &relayed);
        // Swallowed even when the page is already at its end, so the tab does not switch there
        // either.
        return true;
    }
};

}  // namespace

void installTabBarWheelScrolling()
{
    static QPointer<TabBarWheelRelay> installed;
    auto *application = QCoreApplication::instance();
    if (!application || installed)
        return;
    // The application owns the relay, and the pointer clears when the relay is destroyed with it.
    installed = new TabBarWheelRelay(application);
    application->installEventFilter(installed);
}

}  // namespace mirrow::app
