#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImageReader>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <iterator>
#include <utility>

#include <qcoro/qcorofuture.h>

#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/tray.h"
#include "plugins.h"
#include "text/plain_text.h"
#include "tray_presence.h"

namespace mirrow::host {
namespace {

constexpr int kFirstItemId = 1024;

// Until the app sets its own, the tray shows a plain round mark so the program can be found again. Its
// letter is drawn as lines, not as text: the first text drawn matches and loads a font, which would cost the
// window's first frame several milliseconds for an icon that is replaced soon after.
QIcon defaultTrayIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF2F6BFF));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 56, 56);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF letter[] = {{20, 44}, {20, 21}, {32, 36}, {44, 21}, {44, 44}};
    painter.drawPolyline(letter, std::size(letter));
    return QIcon(pixmap);
}

// Stands for Qt's tray icon, which is made only once a tray is there (tray_presence.h: Qt picks the kind of
// tray once, for good, when its first icon is made), and hands it what it was given meanwhile.
class TrayIconHolder final : public QObject {
public:
    TrayIconHolder(const QIcon &image, QObject *parent) : QObject(parent), m_image(image)
    {
        if (!TrayPresence::trayMayAppear() || TrayPresence::trayThereNow()) {
            make();
            return;
        }
        qWarning("MirrowVPN: no system tray yet; the icon shows once one appears");
        auto *presence = new TrayPresence(this);
        connect(presence, &TrayPresence::appeared, this, [this, presence] {
            presence->deleteLater();
            make();
        });
    }

    std::function<void(QSystemTrayIcon::ActivationReason)> onActivated;

    void setIcon(const QIcon &image)
    {
        m_image = image;
        if (m_icon)
            m_icon->setIcon(image);
    }
    // `text` is already plain: the plug-in passes it through plainForRichSurface.
    void setToolTip(const QString &text)
    {
        m_toolTip = text;
        if (m_icon)
            m_icon->setToolTip(text);  // plain already
    }
    void setContextMenu(QMenu *menu)
    {
        m_menu = menu;
        if (m_icon)
            m_icon->setContextMenu(menu);
    }
    void show()
    {
        m_shown = true;
        if (m_icon)
            m_icon->show();
    }
    // None until a tray is there.
    QSystemTrayIcon *icon() const { return m_icon; }

private:
    // The menu is given before the icon is shown: a StatusNotifier item publishes the menu over D-Bus only
    // when it has one at registration.
    void make()
    {
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setToolTip(m_toolTip);  // plain already
        if (m_menu)
            m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (onActivated)
                onActivated(reason);
        });
        if (m_shown)
            m_icon->show();
    }

    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_image;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    bool m_shown = false;
};

// The icon, its tooltip and its menu are kept here and handed to whichever tray is there.
class SystemTrayPlugin final : public QObject, public platform::TrayIcon {
public:
    explicit SystemTrayPlugin(QMainWindow *window)
        : m_window(window), m_menu(new QMenu), m_image(defaultTrayIcon()), m_toolTip(QApplication::applicationName())
    {
        // Made whether or not a tray is there now: the holder makes Qt's icon once a tray appears, and Qt's
        // StatusNotifier item registers again with a watcher that comes back (a panel restarted).
        showIcon();
    }
    ~SystemTrayPlugin() override
    {
        delete m_icon;
        delete m_menu;
    }

    // The icon always exists; whether a tray shows it now is the desktop's, asked again whenever it matters.
    bool isAvailable() const override { return m_icon != nullptr; }
    int newItemId() override { return m_nextId++; }

    QCoro::Task<> setIcon(QString path) override
    {
        // The app's pictures are SVG under picture names: the reader goes by the contents, not the name. It
        // draws in a worker, so the window is not held up by it.
        QFuture<std::pair<QImage, QString>> drawing = QtConcurrent::run([path] {
            QImageReader reader(path);
            reader.setDecideFormatFromContent(true);
            reader.setScaledSize(QSize(kIconPixels, kIconPixels));
            QImage image = reader.read();
            return std::pair{image, image.isNull() ? reader.errorString() : QString()};
        });
        QPointer<SystemTrayPlugin> self(this);
        const quint64 request = ++m_iconRequests;
        const auto [image, error] = co_await drawing;
        if (image.isNull())
            throw platform::PlatformError(QStringLiteral("tray icon unreadable: %1 (%2)").arg(path, error));
        // Drawings may end out of order: only the icon asked for last is shown.
        if (!self || request != m_iconRequests)
            co_return;
        m_image = QIcon(QPixmap::fromImage(image));
        m_icon->setIcon(m_image);
    }

    QCoro::Task<> setToolTip(QString text) override
    {
        m_toolTip = text;
        m_icon->setToolTip(text::plainForRichSurface(text));
        co_return;
    }

    QCoro::Task<> setContextMenu(QList<platform::TrayMenuItem> items) override
    {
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
        co_return;
    }

    QCoro::Task<> popUpContextMenu() override
    {
        // The tray shows the menu it was given on its own; this is for a right press it only reports.
        if (!m_menu->isVisible())
            m_menu->popup(QCursor::pos());
        co_return;
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }
    bool hasListener() const override { return static_cast<bool>(m_listener); }

    QSystemTrayIcon *icon() const { return m_icon->icon(); }

private:
    static constexpr int kIconPixels = 64;

    // The icon registers with the tray there is now. Its menu is given before it is shown: a
    // StatusNotifier item publishes the menu over D-Bus only when it has one at registration, and a tray
    // that shows D-Bus menus otherwise shows an empty one.
    void showIcon()
    {
        m_icon = new TrayIconHolder(m_image, this);
        m_icon->setToolTip(text::plainForRichSurface(m_toolTip));
        m_icon->setContextMenu(m_menu);
        m_icon->onActivated = [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); };
        m_icon->show();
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
    TrayIconHolder *m_icon = nullptr;
    QMenu *m_menu;
    QIcon m_image;
    QString m_toolTip;
    Listener m_listener;
    int m_nextId = kFirstItemId;
    quint64 m_iconRequests = 0;
};

}  // namespace

bool trayShowsIcon() { return TrayPresence::trayThereNow(); }

void registerTray(engine::PluginRegistrar *, QMainWindow *window)
{
    platform::registry().provide<platform::TrayIcon>(std::make_shared<SystemTrayPlugin>(window));
}

}  // namespace mirrow::host
