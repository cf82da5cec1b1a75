/*
 * Takes the tray selection of one X screen over an xcb connection of its own, then docks icons and
 * watches windows from a thread. The constructor finishes all set-up before it starts that thread,
 * so ids and atoms are only read from then on; what the thread changes is atomic or guarded by
 * m_popupMutex. The thread ends on a client message from the destructor, or when the connection
 * breaks. If connecting fails, no thread starts and owned() stays false.
 */
#include "support/xembed_tray.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace mirrow::test {
namespace {

// The tray's requests and the embedding messages, as the system tray and XEmbed protocols number them.
constexpr uint32_t kRequestDock = 0;
constexpr uint32_t kEmbeddedNotify = 0;
constexpr uint16_t kTraySize = 64;

void sendClientMessage(xcb_connection_t *connection, uint32_t to, uint32_t eventMask, uint32_t type,
                       std::initializer_list<uint32_t> data, uint32_t about)
{
    // Zeroed, so words the caller leaves out go out as 0. The message has room for five words,
    // which is the most a caller may pass.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = about;
    message.type = type;
    int i = 0;
    for (uint32_t value : data)
        message.data.data32[i++] = value;
    // With an event mask of 0 the server delivers the event to the client that created the target
    // window. That is how an icon's program gets its embedding message and the tray's own thread
    // its stop message.
    xcb_send_event(connection, 0, to, eventMask, reinterpret_cast<const char *>(&message));
}

}  // namespace

XEmbedTray::XEmbedTray(const QString &display)
{
    m_connection = xcb_connect(display.toLatin1().constData(), &m_screenNumber);
    // xcb_connect() returns a connection object even on failure, so the error has to be asked for,
    // and the destructor still has to disconnect.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < m_screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;
    m_root = screen->root;
    m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    m_xembed = atom("_XEMBED");
    m_stop = atom("MIRROW_TEST_TRAY_STOP");

    // Every window another client maps on the screen is seen here: a tray menu is one of them.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);

    // The tray's own window, on screen where the icons dock; it hears when a docked icon goes.
    m_window = xcb_generate_id(m_connection);
    // The values must stand in the order of their mask bits: background, override-redirect,
    // events. Override-redirect keeps a window manager from moving the window, so iconX() and
    // iconY() stay true.
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, kTrayX, kTrayY, kTraySize, kTraySize, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_connection, m_window);

    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(m_screenNumber);
    const uint32_t selection = atom(name);
    xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
    // Programs already running learn of the new tray from this broadcast; later ones can ask who
    // owns the selection.
    sendClientMessage(m_connection, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, atom("MANAGER"),
                      {XCB_CURRENT_TIME, selection, m_window}, m_root);
    xcb_flush(m_connection);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
        &std::free);
    // Ownership is read back from the server rather than assumed. Waiting for the reply also means
    // the server has handled the requests sent before it.
    m_owned = owner && owner->owner == m_window;
    // Started last, because serve() reads the window and the atoms without a lock.
    m_thread = std::thread([this] { serve(); });
}

XEmbedTray::~XEmbedTray()
{
    if (m_thread.joinable()) {
        // The thread blocks in xcb_wait_for_event() with no time limit, so an event has to wake
        // it. It must be joined before the connection it uses is closed.
        sendClientMessage(m_connection, m_window, 0, m_stop, {}, m_window);
        xcb_flush(m_connection);
        m_thread.join();
    }
    if (m_connection)
        xcb_disconnect(m_connection);
}

uint32_t XEmbedTray::atom(const QByteArray &name)
{
    // The 0 asks the server to create the atom when no client has used the name yet.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

void XEmbedTray::serve()
{
    // A null event means the connection broke, which ends the loop as well.
    while (xcb_generic_event_t *raw = xcb_wait_for_event(m_connection)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        // The top bit marks events made by xcb_send_event(): a client message, type 33, arrives as
        // 161, and masking it gives 33 again.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(raw);
            if (message->type == m_stop)
                return;
            // The words of a tray request are the time, the opcode and, for docking, the icon's
            // window.
            if (message->type == m_opcode && message->data.data32[1] == kRequestDock)
                dock(message->data.data32[2]);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(raw);
            // Only events reported through the root count, which leaves out icons mapped inside
            // the tray; the tray's own window is skipped by its id.
            if (map->event != m_root || !map->override_redirect || map->window == m_window)
                break;
            // The window's parent is the screen's root: its place there is its place on the screen.
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, map->window), nullptr), &std::free);
            // There is no geometry if the window has already gone; it is still counted, and the
            // area before it stays.
            if (geometry) {
                std::lock_guard lock(m_popupMutex);
                m_popup = {geometry->x, geometry->y, geometry->width, geometry->height};
                m_popupWindow = map->window;
            }
            // Raised after the area is stored, so a test that waits for the count finds
            // lastPopup() up to date.
            ++m_popups;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            // A menu whose items change while it is open grows or shrinks where it is.
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(raw);
            std::lock_guard lock(m_popupMutex);
            if (configure->event == m_root && configure->window == m_popupWindow)
                m_popup = {configure->x, configure->y, configure->width, configure->height};
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Only the icon docked last is compared, and docking another does not clear the flag.
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(raw)->window == m_icon.load())
                m_iconGone = true;
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(raw);
            // The move into the tray that dock() makes also raises this event; its new parent is
            // m_window, so it is not taken for a departure.
            if (reparent->window == m_icon.load() && reparent->parent != m_window)
                m_iconGone = true;
            break;
        }
        default:
            break;
        }
    }
}

void XEmbedTray::dock(uint32_t icon)
{
    xcb_reparent_window(m_connection, icon, m_window, 0, 0);
    xcb_map_window(m_connection, icon);
    sendClientMessage(m_connection, icon, 0, m_xembed, {XCB_CURRENT_TIME, kEmbeddedNotify, 0, m_window, 0}, icon);
    xcb_flush(m_connection);
    // Set last, so a non-zero embeddedIcon() means that the docking requests have been sent.
    m_icon = icon;
}

}  // namespace mirrow::test
