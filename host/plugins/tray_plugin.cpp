#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/tray.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

constexpr int kFirstItemId = 1024;

// Until the app sets its own, the tray shows a plain round mark so the program can be found again.
QIcon defaultTrayIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF2F6BFF));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 56, 56);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(34);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("M"));
    return QIcon(pixmap);
}

class SystemTrayPlugin final : public QObject, public platform::TrayIcon {
public:
    explicit SystemTrayPlugin(QMainWindow *window) : m_window(window)
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            // No StatusNotifier watcher and no system tray: the window is minimised instead of hidden.
            qWarning("MirrowVPN: this desktop has no system tray; closing the window minimises it");
            return;
        }
        m_icon = new QSystemTrayIcon(defaultTrayIcon(), this);
        m_menu = new QMenu;
        m_icon->setToolTip(QApplication::applicationName());
        connect(m_icon, &QSystemTrayIcon::activated, this, &SystemTrayPlugin::onActivated);
        m_icon->show();
    }
    ~SystemTrayPlugin() override { delete m_menu; }

    bool isAvailable() const override { return m_icon != nullptr; }
    int newItemId() override { return m_nextId++; }

    QCoro::Task<> setIcon(QString path) override
    {
        requireTray();
        if (!QFileInfo::exists(path))
            throw platform::PlatformError(QStringLiteral("tray icon not found: %1").arg(path));
        const QIcon icon(path);
        if (icon.isNull())
            throw platform::PlatformError(QStringLiteral("tray icon unreadable: %1").arg(path));
        m_icon->setIcon(icon);
        co_return;
    }

    QCoro::Task<> setToolTip(QString text) override
    {
        requireTray();
        m_icon->setToolTip(text);
        co_return;
    }

    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override
    {
        requireTray();
        m_menu->clear();
        for (const auto &item : items) {
            if (item.kind == QLatin1String("separator")) {
                m_menu->addSeparator();
                continue;
            }
            QAction *action = m_menu->addAction(item.label);
            action->setEnabled(!item.disabled);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { emitEvent({platform::TrayEventKind::MenuItemClick, id}); });
        }
        // The menu is shown by the listener on a right press, not by the desktop on its own.
        co_return;
    }

    QCoro::Task<> popUpContextMenu() override
    {
        requireTray();
        m_menu->popup(QCursor::pos());
        co_return;
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }
    bool hasListener() const override { return static_cast<bool>(m_listener); }

private:
    void requireTray() const
    {
        if (!m_icon)
            throw platform::PlatformError(QStringLiteral("this desktop has no system tray"));
    }

    void onActivated(QSystemTrayIcon::ActivationReason reason)
    {
        // The desktop reports a click once, after the button went up; a press and its release are one here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            emitEvent({platform::TrayEventKind::LeftPress, 0});
            emitEvent({platform::TrayEventKind::LeftRelease, 0});
        } else if (reason == QSystemTrayIcon::Context) {
            emitEvent({platform::TrayEventKind::RightPress, 0});
            emitEvent({platform::TrayEventKind::RightRelease, 0});
        }
    }

    void emitEvent(const platform::TrayEvent &event)
    {
        if (m_listener) {
            const Listener listener = m_listener;
            listener(event);
            return;
        }
        // Nobody listens yet: a click still brings the window back.
        if (event.kind == platform::TrayEventKind::LeftPress && m_window) {
            m_window->show();
            m_window->raise();
            m_window->activateWindow();
        }
    }

    QPointer<QMainWindow> m_window;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    Listener m_listener;
    int m_nextId = kFirstItemId;
};

}  // namespace

void registerTray(engine::PluginRegistrar *, QMainWindow *window)
{
    platform::registry().provide<platform::TrayIcon>(std::make_shared<SystemTrayPlugin>(window));
}

}  // namespace mirrow::host
