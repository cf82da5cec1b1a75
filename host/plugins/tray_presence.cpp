/*
 * Finds out whether a system tray can show an icon now, and tells once when one turns up.
 * trayThereNow asks the session bus for a StatusNotifier host and, only when there is none, the X
 * server for the owner of the XEmbed tray selection. A TrayPresence object repeats that question
 * in look, which runs on the watcher's name appearing, on its host signal and on a timer. The
 * constructor does not look by itself, so a caller that needs the present state asks trayThereNow
 * first.
 */
#include "tray_presence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>

namespace mirrow::host {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher answers at once; a hung one must not hold the window.
constexpr int kBusCallLimitMs = 500;
// An XEmbed tray announces itself only on the root window; it is looked for this often until one is there.
// The StatusNotifier watcher is followed by its name on the bus, without waiting.
constexpr auto kLookEvery = std::chrono::seconds(2);

// The watcher's name alone is not enough: it can be on the bus with no host to draw icons, so its
// host property is read too.
bool statusNotifierHostThere()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcherService).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusCallLimitMs);
    // Get wraps the value in a variant, hence the double unpacking. An error or a timeout is no
    // ReplyMessage, and a missing argument turns into false, so each counts as no host.
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// The XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>. libxcb is loaded by Qt's X11 platform
// plug-in whenever there is an X connection; it is looked up, not linked.
struct Xcb {
    using Connection = struct xcb_connection_t;
    // These structs mirror libxcb's own C layouts, because its functions return and fill them
    // directly: field order and widths must stay as they are.
    struct Cookie {
        unsigned int sequence;
    };
    struct AtomReply {
        uint8_t responseType, pad0;
        uint16_t sequence;
        uint32_t length, atom;
    };
    struct OwnerReply {
        uint8_t responseType, pad0;
        uint16_t sequence;
        uint32_t length, owner;
    };
    Cookie (*internAtom)(Connection *, uint8_t, uint16_t, const char *) = nullptr;
    AtomReply *(*internAtomReply)(Connection *, Cookie, void **) = nullptr;
    Cookie (*getSelectionOwner)(Connection *, uint32_t) = nullptr;
    OwnerReply *(*getSelectionOwnerReply)(Connection *, Cookie, void **) = nullptr;

    // The result is kept for the whole process, a failed lookup included, so this must not run
    // before Qt has its X connection. RTLD_NOLOAD only finds a library already loaded; the handle
    // is never closed, which keeps the pointers valid.
    static const Xcb *load()
    {
        static const Xcb functions = [] {
            Xcb f;
            void *library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                return f;
            f.internAtom = reinterpret_cast<decltype(f.internAtom)>(::dlsym(library, "xcb_intern_atom"));
            f.internAtomReply = reinterpret_cast<decltype(f.internAtomReply)>(::dlsym(library, "xcb_intern_atom_reply"));
            f.getSelectionOwner =
                reinterpret_cast<decltype(f.getSelectionOwner)>(::dlsym(library, "xcb_get_selection_owner"));
            f.getSelectionOwnerReply = reinterpret_cast<decltype(f.getSelectionOwnerReply)>(
                ::dlsym(library, "xcb_get_selection_owner_reply"));
            return f;
        }();
        const bool complete = functions.internAtom && functions.internAtomReply && functions.getSelectionOwner &&
                              functions.getSelectionOwnerReply;
        return complete ? &functions : nullptr;
    }
};

// The screen is what follows the last dot after the last colon: ":0.1" gives 1, while ":0" and
// "host.lan:0" give 0.
int screenNumberOf(const QByteArray &display)
{
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

bool xembedTrayThere()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const Xcb *xcb = x11 ? Xcb::load() : nullptr;
    auto *connection = x11 ? reinterpret_cast<Xcb::Connection *>(x11->connection()) : nullptr;
    if (!xcb || !connection)
        return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumberOf(qgetenv("DISPLAY")));
    Xcb::AtomReply *atom = xcb->internAtomReply(
        connection, xcb->internAtom(connection, 1 /* only if it exists */, uint16_t(name.size()), name.constData()),
        nullptr);
    // libxcb allocates each reply with malloc and leaves it to the caller; it is null on an error,
    // which free accepts. Atom 0 means the name was never interned, so no tray can own it.
    const uint32_t selection = atom ? atom->atom : 0;
    std::free(atom);
    if (!selection)
        return false;
    Xcb::OwnerReply *owner = xcb->getSelectionOwnerReply(connection, xcb->getSelectionOwner(connection, selection),
                                                         nullptr);
    const bool owned = owner && owner->owner != 0;
    std::free(owner);
    return owned;
}

}  // namespace

TrayPresence::TrayPresence(QObject *parent) : QObject(parent), m_poll(new QTimer(this))
{
    auto *watcher = new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayPresence::look);
    // A watcher registers its host a moment after its name: the host's signal is the sign to look again.
    QDBusConnection::sessionBus().connect(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                          QStringLiteral("org.kde.StatusNotifierWatcher"),
                                          QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(look()));
    m_poll->setInterval(kLookEvery);
    connect(m_poll, &QTimer::timeout, this, &TrayPresence::look);
    m_poll->start();
}

bool TrayPresence::trayThereNow() { return statusNotifierHostThere() || xembedTrayThere(); }

bool TrayPresence::trayMayAppear()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

void TrayPresence::look()
{
    // Stopping the timer leaves both bus triggers connected, so the flag is what keeps the signal
    // to one. It is set before emitting, in case a handler leads back here.
    if (m_appeared || !trayThereNow())
        return;
    m_appeared = true;
    m_poll->stop();
    emit appeared();
}

}  // namespace mirrow::host
