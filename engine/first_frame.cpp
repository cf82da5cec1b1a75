#include "first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirrow::engine {
namespace {

bool g_firstFrameSeen = false;
bool g_firstFrameDone = false;

std::vector<std::function<void()>> &waitingWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

void runWaitingWork()
{
    g_firstFrameDone = true;
    const auto work = std::exchange(waitingWork(), {});
    for (const auto &item : work)
        item();
}

class FirstFrameFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || g_firstFrameSeen)
            return false;
        g_firstFrameSeen = true;
        watched->removeEventFilter(this);
        deleteLater();
        // After this paint has been handed to the window system.
        QTimer::singleShot(0, [] {
            std::fprintf(stdout, "%s\n", kReadyMarker);
            std::fflush(stdout);
            runWaitingWork();
            // The benchmark's end comes after the work put off until this frame, and after what that work
            // queued at once, so none of the start's cost is moved past it.
            const char *hook = std::getenv(kExitAfterFirstFrameVariable);
            if (hook && std::strcmp(hook, "1") == 0)
                QTimer::singleShot(0, [] { ::_exit(0); });
        });
        return false;
    }
};

}  // namespace

void watchFirstFrame(QWidget *root)
{
    if (!root || g_firstFrameSeen)
        return;
    root->installEventFilter(new FirstFrameFilter(root));
}

void afterFirstFrame(std::function<void()> work)
{
    if (!work)
        return;
    if (g_firstFrameDone) {
        work();
        return;
    }
    if (waitingWork().empty() && QCoreApplication::instance())
        QTimer::singleShot(kFirstFrameFallbackMs, QCoreApplication::instance(), [] {
            if (!g_firstFrameDone)
                runWaitingWork();
        });
    waitingWork().push_back(std::move(work));
}

}  // namespace mirrow::engine
