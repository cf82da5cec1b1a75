#include "tray_controller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QKeySequence>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/pictures/picture_format.h"
#include "core/app_engine.h"
#include "core/guarded_scope.h"
#include "core/pictures/asset_alias.h"
#include "core/pictures/picture_icon.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "platform/window_manager.h"
#include "context_tunnel.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

// The window icon's picture is a small vector file; a larger one is not the app's icon.
constexpr qint64 kMaxWindowIconFileBytes = 1024 * 1024;

void logTrayError(const QString &error) { debugLog(QStringLiteral("Tray error: ") + error); }

platform::TrayMenuItem makeItem(const QString &kind, const QString &label, bool disabled)
{
    platform::TrayMenuItem item;
    if (auto tray = platform::registry().find<platform::TrayIcon>())
        item.id = tray->newItemId();
    item.kind = kind;
    item.label = label;
    item.disabled = disabled;
    return item;
}

// The desktop's tray, or none where it has none: the host says so once in its log, and a refresh then
// has nothing to do.
std::shared_ptr<platform::TrayIcon> availableTray()
{
    auto tray = platform::registry().find<platform::TrayIcon>();
    return tray && tray->isAvailable() ? tray : nullptr;
}

// The product's icon on the window (and so in the task bar and the window switcher): the app's own picture,
// drawn from its contents (the pictures are SVG under picture names) at each size the desktop asks for, when
// it asks. Nothing is drawn here, so the start waits for no drawing, and no large raster made up front for
// every size it might be shown at is kept for the rest of the run.
QCoro::Task<> showProductIconOnWindows(AssetLookup &assets)
{
    const QString path = co_await resolveAliasAsset(assets, QStringLiteral("assets/images/alias/{{source}}/icon"));
    QFile file(trayIconFile(path));
    QByteArray encoded;
    // Read whole (the icon keeps these bytes), and only a file of its known, small size.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxWindowIconFileBytes)
        encoded = file.read(file.size());
    // Only its format is checked here, so an unreadable picture is logged rather than left as a blank icon.
    QByteArray probe = encoded;
    QBuffer probeSource(&probe);
    probeSource.open(QIODevice::ReadOnly);
    QImageReader reader(&probeSource);
    reader.setDecideFormatFromContent(true);
    readAsPictureFormatOf(reader, encoded);
    if (encoded.isEmpty() || !reader.canRead()) {
        logTrayError(QStringLiteral("window icon unreadable: %1").arg(path));
        co_return;
    }
    QGuiApplication::setWindowIcon(encodedPictureIcon(encoded));
}

}  // namespace

QString trayRegionText(const std::optional<QString> &region)
{
    if (!region || region->isEmpty())
        return {};
    const QString country = region->section(QLatin1Char('_'), 0, 0).toLower();
    return translateFirst({*region, country}, *region);
}

QString trayStatusText(const TrayStatus &status)
{
    if (!status.connected)
        return translate(QStringLiteral("tray_status_disconnected"));
    QStringList keys;
    if (!status.verified && status.probing)
        keys << QStringLiteral("tray_status_validating");
    if (!status.verified)
        keys << QStringLiteral("tray_status_internet_unverified");
    keys << QStringLiteral("tray_status_connected");
    return translateFirst(keys, std::nullopt, {{QStringLiteral("region"), trayRegionText(status.region)}});
}

QString trayIconFile(const QString &assetPath)
{
    if (assetPath.startsWith(QLatin1String("assets/")))
        return QStringLiteral(":/") + assetPath;
    return assetPath;
}

QString trayIconTemplate(bool verified)
{
    return QStringLiteral("assets/images/alias/{{source}}/app_icon") +
           (verified ? QStringLiteral("_check") : QString()) + QStringLiteral(".png");
}

QString trayIconFallback(bool verified)
{
    return verified ? QStringLiteral("assets/images/tray_icon_check.png") : QStringLiteral("assets/images/tray_icon.png");
}

TrayController::TrayController(QObject *parent) : QObject(parent), m_tunnel(&contextTunnel())
{
    m_status = {makeItem(QStringLiteral("normal"), QStringLiteral("Status: Disconnected"), true), Action::None};
    m_show = {makeItem(QStringLiteral("normal"), QStringLiteral("Show"), false), Action::Show};
    m_hide = {makeItem(QStringLiteral("normal"), QStringLiteral("Hide"), false), Action::Hide};
    m_separator = {makeItem(QStringLiteral("separator"), {}, true), Action::None};
    m_quit = {makeItem(QStringLiteral("normal"), QStringLiteral("Quit"), false), Action::Quit};
    m_endApp = [] { QCoreApplication::exit(0); };
}

TrayController::~TrayController() = default;

const TrayController::Item &TrayController::item(Action action) const
{
    switch (action) {
    case Action::Show: return m_show;
    case Action::Hide: return m_hide;
    case Action::Quit: return m_quit;
    case Action::None: break;
    }
    return m_status;
}

std::shared_ptr<VpnController> TrayController::vpn()
{
    if (!m_vpn && ServiceLocator::instance().isReady<VpnController>())
        m_vpn = ServiceLocator::instance().get<VpnController>();
    return m_vpn;
}

TrayStatus TrayController::currentStatus()
{
    TrayStatus status;
    if (auto controller = vpn()) {
        status.tunneled = controller->tunneled();
        status.verified = controller->isVerified();
        status.connected = controller->isConnected();
        status.probing = controller->probesRunning() > 0;
    }
    if (m_regionSource)
        status.region = m_regionSource();
    return status;
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    const auto isQuit = [](const QKeyEvent *key) {
        // The platform's Quit keys, and Ctrl+Q wherever the platform names none (its keyboard scheme lacks it).
        return key->matches(QKeySequence::Quit) ||
               (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
    };
    // The window shown or hidden other than from the tray (the window manager's close button, a later
    // launch): the menu's Show and Hide follow it.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
        const auto *widget = static_cast<const QWidget *>(watched);
        if (widget->isWindow() && widget->windowType() == Qt::Window) {
            std::weak_ptr<int> alive = m_alive;
            QTimer::singleShot(0, this, [this, alive] {
                if (!alive.expired())
                    detach(refreshTrayMenu());
            });
        }
    }
    if (event->type() == QEvent::KeyPress && isQuit(static_cast<QKeyEvent *>(event))) {
        // The press reaches the focused widget and each of its parents: one quit is enough.
        if (!m_quitRequested) {
            m_quitRequested = true;
            detach(quitFromTray());
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayController::setUpTray(RootView &root, TunnelSwitchOff &tunnel, AssetLookup &assets)
{
    m_root = &root;
    m_tunnel = &tunnel;
    m_assets = &assets;
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        detach(showProductIconOnWindows(assets));
    detach(updateTrayIcon());
    auto tray = availableTray();
    if (!tray) {
        logTrayError(QStringLiteral("this desktop has no system tray"));
        return;
    }
    m_currentMenu = {m_show.item, m_hide.item, m_separator.item, m_quit.item};
    detach([](std::shared_ptr<platform::TrayIcon> icon, QList<platform::TrayMenuItem> menu) -> QCoro::Task<> {
        try {
            co_await icon->setContextMenu(menu);
        } catch (...) {
            logCaught(QStringLiteral("Setting the tray's menu"));
        }
    }(tray, m_currentMenu));
    if (!tray->hasListener()) {
        std::weak_ptr<int> alive = m_alive;
        tray->setListener([this, alive](const platform::TrayEvent &event) {
            if (!alive.expired())
                handleTrayEvent(event);
        });
    }
    // A language switch and loaded translations re-label the menu and the window's title.
    auto &hooks = LocaleModel::instance().hooks();
    hooks.refreshTrayMenu = [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.expired())
            detach(refreshTrayMenu());
    };
    hooks.setWindowTitle = [this, alive = std::weak_ptr<int>(m_alive)](LocaleModel &model) {
        if (!alive.expired())
            setWindowTitle(model.language());
    };
    // Without a home screen watching the tunnel the tray follows the controller itself; a refresh only
    // runs when what the tray shows has changed.
    if (auto controller = vpn()) {
        auto shown = std::make_shared<std::pair<bool, Verification>>(controller->tunneled(), controller->connected());
        auto probing = std::make_shared<bool>(controller->probesRunning() > 0);
        connect(controller.get(), &Listenable::changed, this, [this, source = controller.get(), shown, probing] {
            const std::pair<bool, Verification> now{source->tunneled(), source->connected()};
            const bool nowProbing = source->probesRunning() > 0;
            if (now == *shown && nowProbing == *probing)
                return;
            *shown = now;
            *probing = nowProbing;
            detach(refreshTray());
        });
    }
}

QCoro::Task<> TrayController::refreshTray()
{
    co_await updateTrayIcon();
    co_await refreshTrayMenu();
}

QCoro::Task<> TrayController::updateTrayIcon()
{
    try {
        auto tray = availableTray();
        if (!tray)
            co_return;
        const bool verified = currentStatus().verified;
        const QString path = co_await resolveAliasAsset(*m_assets, trayIconTemplate(verified));
        // Before the app's pictures are known (the first icon of the start) the alias falls back to the
        // product's generic icon, which the tray would show until the next change: it shows its own instead.
        // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
        const QString file = trayIconFile(path == QLatin1String(kDefaultAliasAsset) ? trayIconFallback(verified) : path);
        co_await tray->setIcon(file);
    } catch (...) {
        logCaught(QStringLiteral("Showing the tray's icon"));
    }
}

QCoro::Task<> TrayController::refreshTrayMenu()
{
    try {
        auto tray = availableTray();
        if (!tray || !m_root->isUp())
            co_return;
        auto window = platform::registry().find<platform::WindowManager>();
        const bool windowVisible = window && window->isVisible();

        const QString status = trayStatusText(currentStatus());
        m_status.item.label = status;
        m_show.item.label = translate(QStringLiteral("tray_show"));
        m_hide.item.label = translate(QStringLiteral("tray_hide"));
        m_quit.item.label = translate(QStringLiteral("tray_quit"));

        QList<platform::TrayMenuItem> menu{m_status.item, m_separator.item, m_show.item};
        if (windowVisible)
            menu << m_hide.item;
        menu << m_separator.item << m_quit.item;
        m_currentMenu = menu;
        co_await tray->setContextMenu(menu);

        const QString appName = localeModelOf().appDisplayName();
        const QString tooltip = translate(QStringLiteral("tray_tooltip"),
                                          appName + QStringLiteral(" ( ") + status + QStringLiteral(" )"),
                                          {{QStringLiteral("app_name"), appName},
                                           {QStringLiteral("connection_status"), status}});
        co_await tray->setToolTip(tooltip);
    } catch (...) {
        logCaught(QStringLiteral("Refreshing the tray's menu and tooltip"));
    }
}

void TrayController::handleTrayEvent(const platform::TrayEvent &event)
{
    switch (event.kind) {
    case platform::TrayEventKind::LeftPress:
        detach(showWindowFromTray());
        return;
    case platform::TrayEventKind::LeftRelease:
    case platform::TrayEventKind::RightRelease:
        return;
    case platform::TrayEventKind::RightPress:
        detach([]() -> QCoro::Task<> {
            try {
                co_await platform::require<platform::TrayIcon>()->popUpContextMenu();
            } catch (...) {
                logCaught(QStringLiteral("Opening the tray's menu"));
            }
        }());
        return;
    case platform::TrayEventKind::MenuItemClick:
        for (const auto *candidate : {&m_status, &m_show, &m_hide, &m_separator, &m_quit}) {
            if (candidate->item.id != event.itemId)
                continue;
            // Only what the tray shows now can be clicked.
            const bool shown = std::any_of(m_currentMenu.begin(), m_currentMenu.end(),
                                           [&](const auto &item) { return item.id == event.itemId; });
            if (shown)
                detach(runAction(candidate->action));
            return;
        }
        return;
    }
}

QCoro::Task<> TrayController::runAction(Action action)
{
    switch (action) {
    case Action::Show: co_await showWindowFromTray(); break;
    case Action::Hide: co_await hideWindowFromTray(); break;
    case Action::Quit: co_await quitFromTray(); break;
    case Action::None: break;
    }
}

QCoro::Task<> TrayController::showWindowFromTray()
{
    try {
        platform::require<platform::WindowManager>()->show();
    } catch (...) {
        logCaught(QStringLiteral("Showing the window from the tray"));
    }
    co_await refreshTrayMenu();
}

QCoro::Task<> TrayController::hideWindowFromTray()
{
    try {
        platform::require<platform::WindowManager>()->hide();
    } catch (...) {
        logCaught(QStringLiteral("Hiding the window from the tray"));
    }
    co_await refreshTrayMenu();
}

QCoro::Task<> TrayController::quitFromTray()
{
    std::exception_ptr failure;
    try {
        detach(hideWindowFromTray());
        co_await m_tunnel->switchOff();
    } catch (...) {
        logCaught(QStringLiteral("Switching the tunnel off before quitting from the tray"));
        failure = std::current_exception();
    }
    if (failure) {
        AppEngine::exitProcess();
        co_return;
    }
    m_endApp();
}

void TrayController::setWindowTitle(const QString &locale)
{
    try {
        if (auto window = platform::registry().find<platform::WindowManager>())
            window->setTitle(localeModelOf().appDisplayName());
    } catch (...) {
        // The window may not be ready yet; the next language switch sets the title again.
        logCaught(QStringLiteral("Setting the window title"));
    }
    Q_UNUSED(locale);  // the display name follows the language the model has just switched to
}

TrayController &trayController()
{
    static TrayController *controller = new TrayController;
    return *controller;
}

}  // namespace mirrow::app
