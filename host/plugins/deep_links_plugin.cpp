#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <cstdlib>
#include <string>

#include "launch/hand_over.h"
#include "launch/link_socket_path.h"
#include "platform/unix_listen_socket.h"
#include "platform/deep_links.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// One hand-over is one line; anything longer is not ours.
constexpr std::size_t kMaxLinkBytes = kMaxHandOverLineBytes;
// A later launch writes its line at once; a peer that says nothing for this long is dropped.
constexpr auto kPeerDeadline = std::chrono::milliseconds(2000);
constexpr const char *kReopenKey = "reopen";

bool isAppLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String(platform::kAppLinkScheme) ||
                             (scheme == QLatin1String("https") && !url.host().isEmpty()));
}

// The socket file this process listens on, removed however the process ends (a normal quit, a quit on a
// signal, a return from main on a start-up failure); only a kill leaves it, and the next start takes it over.
SocketFileIdentity &listeningFile()
{
    static SocketFileIdentity file;
    return file;
}

// Only our own socket: a program started after us may have put its own in place.
void removeListeningSocketFile() { removeSocketFileIfOurs(listeningFile()); }

void rememberListeningSocketFile(const SocketFileIdentity &file)
{
    static const bool registered = std::atexit(removeListeningSocketFile) == 0;
    Q_UNUSED(registered);
    listeningFile() = file;
}

// The links the program was given: the one it started with, those the application delegate hands in, and
// those of later launches, which arrive on a per-user local socket.
class DeepLinksPlugin final : public QObject, public platform::DeepLinks {
public:
    std::optional<QUrl> initialLink() override { return m_initial; }
    void setInitialLink(std::optional<QUrl> link) { m_initial = std::move(link); }

    int subscribe(Listener listener) override
    {
        const int id = m_nextId++;
        m_listeners.insert(id, std::move(listener));
        // Links that came before anybody listened go to the first listener, after this call returns.
        if (!m_waiting.isEmpty())
            QTimer::singleShot(0, this, [this] {
                const QList<QUrl> waiting = std::exchange(m_waiting, {});
                for (const QUrl &link : waiting)
                    deliver(link);
            });
        return id;
    }

    void unsubscribe(int id) override { m_listeners.remove(id); }

    void deliver(const QUrl &link)
    {
        if (!isAppLink(link))
            return;
        if (m_listeners.isEmpty()) {
            m_waiting.append(link);
            return;
        }
        const auto listeners = m_listeners;
        for (const Listener &listener : listeners)
            listener(link);
    }

    // A later launch's arguments go here; without a handler only its link is delivered.
    void setLaunchHandler(LaunchHandler handler) { m_launchHandler = std::move(handler); }

    void laterLaunch(const QStringList &arguments)
    {
        if (m_launchHandler) {
            const LaunchHandler handler = m_launchHandler;
            handler(arguments);
            return;
        }
        if (const auto link = appLinkInArguments(arguments))
            deliver(QUrl(*link));
    }

    bool listen(const QString &path)
    {
        if (m_server)
            return true;
        // A program that answers there receives the links already; a socket nobody answers on is one a
        // program left when it was killed, and is taken over.
        auto *server = new UnixListenSocket(this);
        if (server->listen(QFile::encodeName(path).toStdString()) != UnixListenSocket::Outcome::Listening) {
            delete server;
            return false;
        }
        server->setConnectionHandler([this](int descriptor) { receive(descriptor); });
        rememberListeningSocketFile(server->socketFile());
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, &UnixListenSocket::close);
        m_server = server;
        return true;
    }

private:
    // Only this user's peers reach here. Everything up to the first line break is the link; a longer
    // hand-over, or one that does not come within the deadline, is refused.
    void receive(int descriptor)
    {
        UnixLineReader::start(
            descriptor, kMaxLinkBytes, kPeerDeadline,
            [self = QPointer<DeepLinksPlugin>(this)](std::optional<QByteArray> received) {
                if (self && received)
                    self->take(received->trimmed());
            },
            this);
    }

    void take(const QByteArray &line)
    {
        if (line.startsWith('{')) {
            receiveLaunch(line);
            return;
        }
        const QUrl link(QString::fromUtf8(line));
        if (line.isEmpty() || !isAppLink(link))
            return;
        logLaterLink(link);
        deliver(link);
    }

    // {"reopen": [arguments]}: a later launch without anything else to do than show the program.
    void receiveLaunch(const QByteArray &line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        const QJsonValue reopen = message.value(QLatin1String(kReopenKey));
        if (!reopen.isArray())
            return;
        QStringList arguments;
        for (const QJsonValue &argument : reopen.toArray())
            if (argument.isString())
                arguments.append(argument.toString());
        if (const auto link = appLinkInArguments(arguments))
            logLaterLink(QUrl(*link));
        laterLaunch(arguments);
        // After the window was asked to show: the launcher's notice of this launch ends now.
        completeLaunchNotice({message.value(QLatin1String("startupId")).toString().toStdString(),
                              message.value(QLatin1String("activationToken")).toString().toStdString()});
    }

    static void logLaterLink(const QUrl &link)
    {
        // Where the link leads, never its query, which may carry anything.
        qInfo().noquote() << "MirrowVPN: app link from a later launch:"
                          << link.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    }

    std::optional<QUrl> m_initial;
    LaunchHandler m_launchHandler;
    QMap<int, Listener> m_listeners;
    int m_nextId = 1;
    QList<QUrl> m_waiting;
    QPointer<UnixListenSocket> m_server;
};

DeepLinksPlugin &plugin()
{
    // Lives for the whole process, like the program's other plug-ins.
    static DeepLinksPlugin *instance = new DeepLinksPlugin;
    return *instance;
}

}  // namespace

QList<QByteArray> startupRemoveMessages(const std::string &startupId)
{
    QByteArray text = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
    text += '\0';
    QList<QByteArray> messages;
    for (qsizetype at = 0; at < text.size(); at += kStartupMessageBytes)
        messages.append(text.mid(at, kStartupMessageBytes).leftJustified(kStartupMessageBytes, '\0'));
    return messages;
}

namespace {

// The X11 startup-notification message goes out on the program's own X connection. libxcb is loaded by
// Qt's X11 platform plug-in, so it is there whenever that connection is; it is looked up, not linked.
struct XcbFunctions {
    using Connection = struct xcb_connection_t;
    struct InternAtomCookie {
        unsigned int sequence;
    };
    struct InternAtomReply {
        uint8_t responseType, pad0;
        uint16_t sequence;
        uint32_t length, atom;
    };
    struct Screen {
        uint32_t root;
    };
    struct ScreenIterator {
        Screen *data;
        int rem, index;
    };
    InternAtomCookie (*internAtom)(Connection *, uint8_t, uint16_t, const char *) = nullptr;
    InternAtomReply *(*internAtomReply)(Connection *, InternAtomCookie, void **) = nullptr;
    const void *(*getSetup)(Connection *) = nullptr;
    ScreenIterator (*rootsIterator)(const void *) = nullptr;
    unsigned int (*sendEvent)(Connection *, uint8_t, uint32_t, uint32_t, const char *) = nullptr;
    int (*flush)(Connection *) = nullptr;

    static const XcbFunctions *load()
    {
        static const XcbFunctions functions = [] {
            XcbFunctions f;
            void *library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                return f;
            f.internAtom = reinterpret_cast<decltype(f.internAtom)>(::dlsym(library, "xcb_intern_atom"));
            f.internAtomReply = reinterpret_cast<decltype(f.internAtomReply)>(::dlsym(library, "xcb_intern_atom_reply"));
            f.getSetup = reinterpret_cast<decltype(f.getSetup)>(::dlsym(library, "xcb_get_setup"));
            f.rootsIterator = reinterpret_cast<decltype(f.rootsIterator)>(::dlsym(library, "xcb_setup_roots_iterator"));
            f.sendEvent = reinterpret_cast<decltype(f.sendEvent)>(::dlsym(library, "xcb_send_event"));
            f.flush = reinterpret_cast<decltype(f.flush)>(::dlsym(library, "xcb_flush"));
            return f;
        }();
        const bool complete = functions.internAtom && functions.internAtomReply && functions.getSetup &&
                              functions.rootsIterator && functions.sendEvent && functions.flush;
        return complete ? &functions : nullptr;
    }

    uint32_t atom(Connection *connection, const char *name) const
    {
        InternAtomReply *reply = internAtomReply(connection, internAtom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
};

// xcb_client_message_event_t with format 8: the 20 bytes of text after the header.
struct StartupClientMessage {
    uint8_t responseType = 33;  // XCB_CLIENT_MESSAGE
    uint8_t format = 8;
    uint16_t sequence = 0;
    uint32_t window = 0;
    uint32_t type = 0;
    char data[kStartupMessageBytes] = {};
};
static_assert(sizeof(StartupClientMessage) == 32, "an X event is 32 bytes");

void sendStartupRemove(const std::string &startupId)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const XcbFunctions *xcb = x11 ? XcbFunctions::load() : nullptr;
    auto *connection = x11 ? reinterpret_cast<XcbFunctions::Connection *>(x11->connection()) : nullptr;
    if (!xcb || !connection)
        return;
    const uint32_t root = xcb->rootsIterator(xcb->getSetup(connection)).data->root;
    const uint32_t begin = xcb->atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const uint32_t more = xcb->atom(connection, "_NET_STARTUP_INFO");
    QWidget *window = QApplication::activeWindow();
    if (!window && !QApplication::topLevelWidgets().isEmpty())
        window = QApplication::topLevelWidgets().first();
    bool first = true;
    for (const QByteArray &chunk : startupRemoveMessages(startupId)) {
        StartupClientMessage message;
        message.window = window ? uint32_t(window->winId()) : root;
        message.type = first ? begin : more;
        std::memcpy(message.data, chunk.constData(), kStartupMessageBytes);
        xcb->sendEvent(connection, 0, root, 0x00400000 /* XCB_EVENT_MASK_PROPERTY_CHANGE */,
                       reinterpret_cast<const char *>(&message));
        first = false;
    }
    xcb->flush(connection);
}

}  // namespace

void completeLaunchNotice(const LaunchNotice &notice)
{
    if (!notice.activationToken.empty() && QGuiApplication::platformName() == QLatin1String("wayland")) {
        // The compositor lets the window that shows the token take the focus, and ends the launch's notice.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(notice.activationToken));
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                window->windowHandle()->requestActivate();
                break;
            }
    }
    if (!notice.startupId.empty() && QGuiApplication::platformName() == QLatin1String("xcb"))
        sendStartupRemove(notice.startupId);
}

std::shared_ptr<platform::DeepLinks> sharedDeepLinks()
{
    return std::shared_ptr<platform::DeepLinks>(&plugin(), [](platform::DeepLinks *) {});
}

void deliverAppLink(const QString &absoluteText) { plugin().deliver(QUrl(absoluteText)); }

QString deepLinkSocketPath() { return QString::fromStdString(linkSocketPath()); }

std::optional<QString> appLinkInArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')) && isAppLink(QUrl(argument)))
            return argument;
    return std::nullopt;
}

bool handOffAppLink(const QString &socketPath, const QString &link)
{
    return sendHandOverLine(socketPath.toStdString(), link.toUtf8().toStdString());
}

bool handOffLaunch(const QString &socketPath, const QStringList &arguments)
{
    std::vector<std::string> raw;
    raw.reserve(arguments.size());
    for (const QString &argument : arguments)
        raw.push_back(argument.toStdString());
    return handOverToRunningProgram(socketPath.toStdString(), raw);
}

void setLaterLaunchHandler(LaunchHandler handler) { plugin().setLaunchHandler(std::move(handler)); }

bool listenForAppLinks(const QString &socketPath) { return plugin().listen(socketPath); }

void registerDeepLinks(engine::PluginRegistrar *)
{
    const QString socketPath = deepLinkSocketPath();
    const auto link = appLinkInArguments(QCoreApplication::arguments().mid(1));
    if (link)
        plugin().setInitialLink(QUrl(*link));
    listenForAppLinks(socketPath);
    platform::registry().provide<platform::DeepLinks>(sharedDeepLinks());
}

}  // namespace mirrow::host
