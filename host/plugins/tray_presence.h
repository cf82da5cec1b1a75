#pragma once

#include <QObject>

class QTimer;

namespace mirrow::host {

// Whether a tray is there to show the program's icon, and when one comes: a StatusNotifier host (Plasma,
// GNOME with AppIndicator) behind the watcher on the session bus, or an XEmbed tray on the X display.
//
// Qt decides between the two kinds once per process, at the first tray icon it makes or the first time it
// is asked whether a tray is available, and keeps to XEmbed when no StatusNotifier host was there then. So
// the program never asks Qt before a tray is there: it asks here, and makes its icon once this says so.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(QObject *parent = nullptr);

    // A tray of either kind is there now. Asks the session bus (a short blocking call) and the X server.
    static bool trayThereNow();
    // Whether one may come later on this platform (the X11 and Wayland desktops); elsewhere (offscreen,
    // minimal) nothing will, and the icon is made at once.
    static bool trayMayAppear();

signals:
    // A tray came; emitted once.
    void appeared();

private Q_SLOTS:
    void look();

private:
    QTimer *m_poll;
    bool m_appeared = false;
};

}  // namespace mirrow::host
