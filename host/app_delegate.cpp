#include "app_delegate.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "plugins/plugins.h"
#include "vpn/vpn_plugins.h"

namespace mirrow::host {
namespace {

// The program's own windows, not its menus, tooltips or other passing surfaces, nor the surfaces that keep
// out of the window manager's hands: the icon an XEmbed tray holds is such a top-level widget, always
// "visible", and taken for a window it made every later launch believe the hidden window was on screen.
QList<QWidget *> programWindows()
{
    constexpr Qt::WindowFlags kOutsideTheWindowManager = Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint;
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowType() == Qt::Window &&
            !(widget->windowFlags() & kOutsideTheWindowManager))
            windows.append(widget);
    // The main window last, so that it is the one left active when all of them come to the front.
    std::stable_partition(windows.begin(), windows.end(),
                          [](QWidget *window) { return !qobject_cast<QMainWindow *>(window); });
    return windows;
}

// From hidden, minimised or behind other windows; a maximised window comes back maximised.
void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

AppDelegate::Termination AppDelegate::defaultTermination()
{
    Termination termination;
    termination.usesHelper = [] { return vpnPluginUsesHelper(); };
    termination.shutdownHelper = [](std::function<void()> done) { shutdownVpnHelper(std::move(done)); };
    termination.finish = [] { QCoreApplication::exit(0); };
    // The stores write each change whole, in one step, so ending here loses nothing that was saved.
    termination.endProcess = [] { std::_Exit(0); };
    return termination;
}

AppDelegate::AppDelegate(QObject *parent) : AppDelegate(defaultTermination(), parent) {}

AppDelegate::AppDelegate(Termination termination, QObject *parent)
    : QObject(parent), m_termination(std::move(termination))
{
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    qApp->installEventFilter(this);
    setLaterLaunchHandler([this](const QStringList &arguments) { applicationReopened(arguments); });
}

AppDelegate::~AppDelegate()
{
    setLaterLaunchHandler({});
    if (qApp)
        qApp->removeEventFilter(this);
}

bool AppDelegate::hasVisibleWindows()
{
    for (QWidget *window : programWindows())
        if (window->isVisible() && !window->isMinimized())
            return true;
    return false;
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    for (QWidget *window : programWindows())
        bringToFront(window);
    return true;
}

void AppDelegate::applicationReopened(const QStringList &arguments)
{
    qInfo().noquote() << "MirrowVPN: opened again by a later launch";
    const bool visible = hasVisibleWindows();
    // The desktop does not raise a running program for a second launch; this is what it would do.
    if (visible)
        for (QWidget *window : programWindows())
            if (window->isVisible() && !window->isMinimized())
                bringToFront(window);
    applicationShouldHandleReopen(visible);
    if (const auto link = appLinkInArguments(arguments)) {
        const QUrl url(*link);
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            continueUserActivity(UserActivity{url});
        else
            deliverAppLink(*link);
    }
}

bool AppDelegate::continueUserActivity(const UserActivity &activity)
{
    if (!activity.webpageUrl || !activity.webpageUrl->isValid() || activity.webpageUrl->isEmpty())
        return false;
    deliverAppLink(activity.webpageUrl->toString(QUrl::FullyEncoded));
    return false;
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    if (m_termination.endProcess) {
        // Its own thread, so that nothing the main thread waits for can hold it.
        std::thread([end = m_termination.endProcess, bound = m_termination.bound] {
            std::this_thread::sleep_for(bound);
            end();
        }).detach();
    }
    // Packet-tunnel mode leaves the tunnel in whatever state it is.
    if (!m_termination.usesHelper || !m_termination.usesHelper() || !m_termination.shutdownHelper) {
        finishTermination();
        return;
    }
    // The windows go at once so the quit feels done; the event loop keeps serving the helper's answer.
    for (QWidget *window : programWindows())
        window->hide();
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    m_limit->setTimerType(Qt::PreciseTimer);
    connect(m_limit, &QTimer::timeout, this, &AppDelegate::finishTermination);
    m_limit->start(m_termination.limit);
    // The helper's answer may come on any thread, even before shutdownHelper returns.
    const QPointer<AppDelegate> self(this);
    auto answered = std::make_shared<std::atomic_bool>(false);
    m_termination.shutdownHelper([self, answered] {
        if (answered->exchange(true))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->finishTermination();
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::finishTermination()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_limit)
        m_limit->stop();
    if (m_termination.finish)
        m_termination.finish();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        applicationWillTerminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; the main thread reads the byte.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void quitOnTerminationSignals(AppDelegate *delegate)
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, delegate, [delegate] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        delegate->applicationWillTerminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace mirrow::host
