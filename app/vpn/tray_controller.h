#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_dependencies.h"
#include "core/navigation/root_view.h"
#include "core/pictures/asset_alias.h"
#include "platform/tray.h"

namespace mirrow::app {

class VpnController;

// What the tray shows for one state of the connection; kept apart from the tray so the wording can be checked
// without a desktop.
struct TrayStatus {
    bool tunneled = false;
    bool verified = false;
    bool connected = false;
    bool probing = false;
    // The chosen node's region key; none when nothing is chosen.
    std::optional<QString> region;
};

// The region's display text: the first of the region key and its country code (the lower-cased part before
// the first "_") that the translations hold, else the key itself; empty without a region.
QString trayRegionText(const std::optional<QString> &region);
// The status line: validating, unverified or connected with the region, else disconnected.
QString trayStatusText(const TrayStatus &status);
// "assets/images/alias/{{source}}/app_icon", with "_check" once the connection is verified.
QString trayIconTemplate(bool verified);
// The tray's own picture for that state, whatever the app's pictures: the icon before they are known.
QString trayIconFallback(bool verified);
// Where the tray reads an asset path's picture: the app's own pictures are its resources (":/assets/…").
QString trayIconFile(const QString &assetPath);

// The tray icon and its menu, following the connection's state; also the window's title and the quit path.
// All on the UI thread; tray and window failures only reach the debug log as "Tray error: ".
class TrayController : public QObject {
    Q_OBJECT
public:
    // The window's Quit (the desktop's Quit keys, Ctrl+Q), for a user whose desktop has no tray: it ends
    // the app as the tray's Quit does.
    bool eventFilter(QObject *watched, QEvent *event) override;

    enum class Action { None, Show, Hide, Quit };

    struct Item {
        platform::TrayMenuItem item;
        Action action = Action::None;
    };

    explicit TrayController(QObject *parent = nullptr);
    ~TrayController() override;

    // Once during start-up, before the window is prepared. Follows the VPN controller from then on; the menu
    // is rebuilt while `root` is up, the icons are found through `assets`, and quitting switches `tunnel`
    // off first.
    void setUpTray(RootView &root, TunnelSwitchOff &tunnel, AssetLookup &assets);
    QCoro::Task<> refreshTray();
    QCoro::Task<> updateTrayIcon();
    QCoro::Task<> refreshTrayMenu();
    void handleTrayEvent(const platform::TrayEvent &event);
    QCoro::Task<> showWindowFromTray();
    QCoro::Task<> hideWindowFromTray();
    // Switches the tunnel off first, then ends the app.
    QCoro::Task<> quitFromTray();
    void setWindowTitle(const QString &locale);

    // The chosen node's region; the node store plugs itself in here.
    void setRegionSource(std::function<std::optional<QString>()> source) { m_regionSource = std::move(source); }
    // The menu last handed to the tray.
    const QList<platform::TrayMenuItem> &currentMenu() const { return m_currentMenu; }
    const Item &item(Action action) const;
    const Item &statusLine() const { return m_status; }
    // What ends the app once the tunnel is off; the event loop's exit unless a test replaces it.
    void setEndApp(std::function<void()> endApp) { m_endApp = std::move(endApp); }

private:
    QCoro::Task<> runAction(Action action);
    std::shared_ptr<VpnController> vpn();
    TrayStatus currentStatus();

    Item m_status, m_show, m_hide, m_separator, m_quit;
    QList<platform::TrayMenuItem> m_currentMenu;
    std::shared_ptr<VpnController> m_vpn;
    RootView *m_root = &noRootView();
    // None until setUpTray names the skin's: the icons fall back to the tray's own.
    AssetLookup *m_assets = &noAssets();
    // The context's tunnel until setUpTray names one.
    TunnelSwitchOff *m_tunnel;
    std::function<std::optional<QString>()> m_regionSource;
    std::function<void()> m_endApp;
    bool m_quitRequested = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The process's tray controller, made by the bootstrap.
TrayController &trayController();

}  // namespace mirrow::app
