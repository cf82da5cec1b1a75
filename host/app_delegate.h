#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace mirrow::host {

// What the desktop hands the program when the user continues something elsewhere: the web address
// (a universal link) when there is one.
struct UserActivity {
    std::optional<QUrl> webpageUrl;
};

// The program's application-level behaviour: it keeps running without a window, shows its windows again
// when the user reopens it, hands universal links to the app, and at quit in helper mode lets the helper
// exit first.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // How quitting reaches the VPN plug-in; tests replace it.
    struct Termination {
        std::function<bool()> usesHelper;
        // Asks the helper to exit; the callback runs once, on any thread.
        std::function<void(std::function<void()> done)> shutdownHelper;
        // How long the helper is waited for: the bound less what the program's own end needs.
        std::chrono::milliseconds limit{14500};
        // A quit ends within this from its request, whatever holds the process after its event loop (the
        // system's resolver holding a name lookup that nothing can cancel keeps Qt's own end waiting): a
        // little under the 15 s promised, for the process's own exit.
        std::chrono::milliseconds bound{14900};
        // Ends the event loop.
        std::function<void()> finish;
        // Ends the process at once; runs at the bound when the process is still there. None: nothing does.
        std::function<void()> endProcess;
    };
    // The process's VPN plug-in and QCoreApplication::exit.
    static Termination defaultTermination();

    explicit AppDelegate(QObject *parent = nullptr);
    AppDelegate(Termination termination, QObject *parent = nullptr);
    ~AppDelegate() override;

    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // The user reopened the program. With visible windows nothing changes; else every window is shown,
    // brought to the front and activated. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A later launch of the program: its window comes to the front (as the desktop does when the user
    // clicks a running program) and the app link among its arguments goes to the app.
    void applicationReopened(const QStringList &arguments);
    // Hands the activity's universal link to the app; always false (nothing is restored).
    bool continueUserActivity(const UserActivity &activity);
    // Starts quitting: in helper mode the helper is asked to exit and the program ends when it has
    // answered, or after the limit; in packet-tunnel mode it ends at once and leaves the tunnel as it is.
    // The event loop keeps running meanwhile. A second call changes nothing.
    void applicationWillTerminate();
    bool isTerminating() const { return m_terminating; }

    // Whether any window of the program is on screen.
    static bool hasVisibleWindows();

protected:
    // Every quit request of the application goes through applicationWillTerminate.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishTermination();

    Termination m_termination;
    bool m_terminating = false;
    bool m_finished = false;
    QTimer *m_limit = nullptr;
};

// SIGTERM and SIGINT (logout, `kill`, Ctrl+C) quit the program through the delegate, on the main thread.
void quitOnTerminationSignals(AppDelegate *delegate);

}  // namespace mirrow::host
