#include "main_window.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <utility>

#include "app_loader.h"
#include "binary_messenger.h"
#include "engine_view.h"
#include "platform/platform_registry.h"
#include "plugin_registry.h"
#include "plugins/plugins.h"
#include "vpn/vpn_plugins.h"

namespace mirrow::host {

void MainWindow::showWithContent()
{
    engine::EngineView *view = m_engine.view;
    if (!view || view->rootWidget()) {
        show();
        return;
    }
    auto arrived = std::make_shared<QMetaObject::Connection>();
    *arrived = connect(view, &engine::EngineView::rootWidgetChanged, this, [this, arrived] {
        disconnect(*arrived);
        show();
    });
    QTimer::singleShot(kContentWaitMs, this, [this, arrived] {
        if (!*arrived)
            return;
        disconnect(*arrived);
        show();
    });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_trayShowsIcon()) {
        QMainWindow::closeEvent(event);
        return;
    }
    qInfo("MirrowVPN: the window was closed and no system tray holds the program's icon: quitting");
    event->accept();
    m_quit();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    // Only a hide of the window itself (not a minimise, which the window manager reports as a hide too).
    if (!event->spontaneous() && !isMinimized())
        m_hiddenAt = pos();
    QMainWindow::hideEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (const std::optional<QPoint> at = std::exchange(m_hiddenAt, std::nullopt); at && !event->spontaneous())
        move(*at);
    QMainWindow::showEvent(event);
}

// The window's first frame; the app sets its final size through the window-management plug-in.
constexpr QSize kInitialFrame(420, 720);

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      m_hostMessenger(new engine::BinaryMessenger),
      m_appMessenger(new engine::BinaryMessenger),
      m_plugins(new engine::PluginRegistry(m_hostMessenger))
{
    engine::BinaryMessenger::pair(m_hostMessenger, m_appMessenger);
    m_trayShowsIcon = &trayShowsIcon;
    // Through the application delegate, which ends the helper first in helper mode.
    m_quit = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
    resize(kInitialFrame);
    setWindowTitle(QStringLiteral("MirrowVPN"));
}

MainWindow::~MainWindow()
{
    // The platform's implementations this window registered (the tray icon and its menu, the window manager's
    // and the notifications' timers and sockets) are owned by the process-wide registry; they go with the
    // window, while the application object still exists, never with the registry at the process's end.
    platform::registry().clear();
}

bool MainWindow::awakeFromNib(const QStringList &arguments, QString *errorText, const QString &appDir)
{
    // The window keeps its first size when the engine view moves in; its place is the window manager's (a
    // position set before the first show pinned it with the title bar above the screen's top edge).
    const QSize size = this->size();
    auto *view = new engine::EngineView(this);
    setCentralWidget(view);
    resize(size);

    m_engine.messenger = m_appMessenger;
    m_engine.view = view;
    m_engine.plugins = m_plugins;
    registerPlugins(*m_plugins, this);
    // The host's own two channels, after the platform's kinds and before the app makes its first call.
    registerVpnPlugins(*m_plugins, appDir);

    engine::AppLoader loader(appDir);
    if (!loader.run(m_engine, arguments)) {
        if (errorText)
            *errorText = loader.errorText();
        return false;
    }
    return true;
}

}  // namespace mirrow::host
