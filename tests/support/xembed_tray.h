#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct xcb_connection_t;

namespace mirrow::test {

// Plays a standalone XEmbed tray on an X display, as a panel's notification area does: it owns the tray
// selection, announces itself as its manager, and docks each icon that asks: the icon's window is reparented
// into the tray's own (mapped) window, told it is embedded and mapped there. It serves the display on a
// thread of its own, so it answers whatever the test's thread is doing.
class XEmbedTray {
public:
    explicit XEmbedTray(const QString &display);
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray &) = delete;
    XEmbedTray &operator=(const XEmbedTray &) = delete;

    // Whether it holds the tray selection (and so is the tray Qt finds).
    bool owned() const { return m_owned; }
    // The window of the icon docked and embedded last; 0 until one is.
    uint32_t embeddedIcon() const { return m_icon.load(); }
    // The icon's place on the screen once embedded.
    int iconX() const { return kTrayX; }
    int iconY() const { return kTrayY; }
    // Windows mapped on the screen by another client without the window manager's say (menus, tooltips)
    // since the tray started.
    int popupsMapped() const { return m_popups.load(); }
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where the last of those windows is on the screen (it follows the window's later moves and resizes).
    Area lastPopup() const
    {
        std::lock_guard lock(m_popupMutex);
        return m_popup;
    }
    // Whether an embedded icon's window was destroyed or taken out of the tray again.
    bool iconWentAway() const { return m_iconGone.load(); }

private:
    // Right of where a program's first window opens without a window manager (at 0,0), so nothing covers it.
    static constexpr int kTrayX = 560;
    static constexpr int kTrayY = 8;

    uint32_t atom(const QByteArray &name);
    void serve();
    void dock(uint32_t icon);

    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    uint32_t m_root = 0;
    uint32_t m_window = 0;
    uint32_t m_opcode = 0;
    uint32_t m_xembed = 0;
    uint32_t m_stop = 0;
    bool m_owned = false;
    std::atomic<uint32_t> m_icon{0};
    std::atomic<int> m_popups{0};
    mutable std::mutex m_popupMutex;
    Area m_popup;
    uint32_t m_popupWindow = 0;
    std::atomic<bool> m_iconGone{false};
    std::thread m_thread;
};

}  // namespace mirrow::test
