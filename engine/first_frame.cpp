#include "first_frame.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace mirrow::engine {
namespace {

bool g_firstFrameSeen = false;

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
            const char *hook = std::getenv(kExitAfterFirstFrameVariable);
            if (hook && std::strcmp(hook, "1") == 0)
                ::_exit(0);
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

}  // namespace mirrow::engine
