#pragma once

#include <QObject>
#include <QUrl>

namespace mirrow::host {

// The program's application-level behaviour: it keeps running without a window and shows its windows
// again when the user reopens it.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // The user reopened the program (a second launch, the tray's "show").
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();
};

}  // namespace mirrow::host
