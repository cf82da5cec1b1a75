#include "home_ready_probe.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {
namespace {

struct HomeView {
    QString region;
    bool connectEnabled = false;
    // The chosen region as the service names it ("jp_tokyo"), which the screen must never show as such.
    QString regionCode;
};

HomeView viewOf(QWidget *home)
{
    HomeView view;
    const auto *name = home->findChild<QLabel *>(QStringLiteral("regionName"));
    if (name && name->isVisibleTo(home))
        view.region = name->text();
    const auto *connect = home->findChild<QAbstractButton *>(QStringLiteral("connectButton"));
    view.connectEnabled = connect && connect->isEnabled();
    if (const NodesStore *store = NodesStore::active(); store && store->selection())
        view.regionCode = store->selection()->region;
    return view;
}

bool isReady(const HomeView &view)
{
    return view.connectEnabled && !view.region.isEmpty() && view.region != view.regionCode;
}

// Looks at every paint of the home page; the first one is reported, the first ready one ends the process after
// the work the page and the start put off until after their first frames (queued on the event loop) ran.
class HomeReadyProbe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_ending || !watched->isWidgetType())
            return false;
        // The page's frame paints all of it; the page itself may get no paint of its own.
        QWidget *home = static_cast<QWidget *>(watched);
        while (home && home->objectName() != QLatin1String("HomePage"))
            home = home->parentWidget();
        if (!home)
            return false;
        // What this frame draws: the state of the page as it is painted.
        look(home);
        return false;
    }

private:
    void look(QWidget *home)
    {
        const HomeView view = viewOf(home);
        if (!m_reported) {
            m_reported = true;
            std::printf("%s region \"%s\" (code \"%s\"), connect %s\n", kHomeFirstFrameMarker,
                        qPrintable(view.region), qPrintable(view.regionCode),
                        view.connectEnabled ? "enabled" : "disabled");
            std::fflush(stdout);
        }
        if (!isReady(view))
            return;
        m_ending = true;
        // Two turns: the page's own after-first-frame step is queued from its first paint, and what that
        // step queues in turn runs before the end as well.
        QTimer::singleShot(0, this, [] {
            QTimer::singleShot(0, [] {
                std::printf("%s\n", kHomeReadyMarker);
                std::fflush(stdout);
                ::_exit(0);
            });
        });
    }

    bool m_reported = false;
    bool m_ending = false;
};

}  // namespace

void installHomeReadyProbe()
{
    const char *wanted = std::getenv(kExitWhenHomeReadyVariable);
    if (!wanted || std::strcmp(wanted, "1") != 0 || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new HomeReadyProbe(QCoreApplication::instance()));
}

}  // namespace mirrow::app
