#pragma once

#include <sys/types.h>

#include <QJsonArray>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "xpc_frame.h"

namespace mirrow::host::xpc {

class XpcLink;

// The error a message receives instead of its reply.
struct XpcMessageError {
    int code = 0;
    QString description;
    const QString &localizedDescription() const { return description; }
};

// Codes of XpcMessageError.
inline constexpr int kXpcConnectionInterrupted = 4097;
inline constexpr int kXpcConnectionInvalid = 4099;
inline constexpr int kXpcReplyInvalid = 4101;

// Where a named service listens and who must be serving it.
struct XpcSettings {
    // The folder that holds the service sockets; only the serving user may write to it.
    QString socketFolder;
    // The peer the socket must belong to (root for the privileged helper; tests use their own uid).
    uid_t expectedPeerUid = 0;
    qsizetype maxFramePayloadBytes = kMaxFramePayloadBytes;
};

// The remote interface a connection's proxies speak: a named protocol.
struct XpcInterface {
    QString protocolName;
};

using XpcErrorHandler = std::function<void(const XpcMessageError &)>;
using XpcReplyHandler = std::function<void(const QJsonArray &)>;

// A connection to a named privileged service over a Unix domain socket in the settings' folder.
//
// The connection opens lazily when the first message goes out. Before anything is sent it checks that
// the socket folder belongs to the expected user and is writable by nobody else, and that the peer of the
// socket runs as that user. When the peer drops an established link the connection is interrupted: its
// pending messages fail, the interruption handler runs, and the next message opens a new link. When the
// service cannot be reached or verified, or sends a frame that does not decode, the connection is
// invalidated: pending and later messages fail, the invalidation handler runs once, and it stays dead.
//
// All I/O runs on one thread shared by every connection; replies, errors and both handlers are called
// there, never on the caller's thread. Each message gets its reply or its error, at most once. A
// connection whose last reference goes away closes without calling anything.
class XpcConnection : public std::enable_shared_from_this<XpcConnection> {
public:
    // The option that asks for a service run by the system on the user's behalf.
    static constexpr unsigned kPrivilegedMachServiceOption = 4096;

    static std::shared_ptr<XpcConnection> create(const QString &serviceName, unsigned options,
                                                 const XpcSettings &settings);
    ~XpcConnection();
    XpcConnection(const XpcConnection &) = delete;
    XpcConnection &operator=(const XpcConnection &) = delete;

    // Unique in the process; tells connections apart after one has been replaced.
    quint64 serial() const { return m_serial; }
    const QString &serviceName() const { return m_serviceName; }
    unsigned options() const { return m_options; }
    QString socketPath() const;

    void setRemoteObjectInterface(const XpcInterface &interface);
    std::optional<XpcInterface> remoteObjectInterface() const;

    // Set before resume().
    void setInvalidationHandler(std::function<void()> handler);
    void setInterruptionHandler(std::function<void()> handler);

    // Messages sent before resume() wait for it.
    void resume();
    void invalidate();

    // Sends one message; exactly one of `reply` and `error` runs later on the I/O thread, unless the
    // connection is released first.
    void send(const QString &method, const QJsonArray &args, XpcReplyHandler reply, XpcErrorHandler error);

private:
    XpcConnection(const QString &serviceName, unsigned options, const XpcSettings &settings);
    void post(std::function<void(XpcLink &)> action) const;

    const quint64 m_serial;
    const QString m_serviceName;
    const unsigned m_options;
    const XpcSettings m_settings;
    mutable QMutex m_mutex;
    std::optional<XpcInterface> m_interface;
    XpcLink *m_link;  // lives on the I/O thread, deleted there
};

// A handle that sends messages of the connection's remote interface; every message that fails calls the
// proxy's one error handler. Holds the connection while it exists.
class XpcRemoteProxy {
public:
    XpcRemoteProxy(std::shared_ptr<XpcConnection> connection, XpcErrorHandler errorHandler);

    const std::shared_ptr<XpcConnection> &connection() const { return m_connection; }
    // `reply` returns false when the reply's values are not what the method gives; the message then fails
    // with kXpcReplyInvalid instead.
    void send(const QString &method, const QJsonArray &args, std::function<bool(const QJsonArray &)> reply) const;

private:
    std::shared_ptr<XpcConnection> m_connection;
    std::shared_ptr<const XpcErrorHandler> m_errorHandler;
};

// Makes a proxy for `connection` when its remote interface is the named protocol; none otherwise.
std::shared_ptr<XpcRemoteProxy> remoteObjectProxyWithErrorHandler(const std::shared_ptr<XpcConnection> &connection,
                                                                  const QString &protocolName,
                                                                  XpcErrorHandler errorHandler);

}  // namespace mirrow::host::xpc
