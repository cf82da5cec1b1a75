/*
 * Forwards the calls made on a connection to its link, which does the work on the I/O thread.
 * Handlers, resume, invalidation and messages are wrapped as actions and queued through post(), so
 * they reach the link in the order one thread made them. The remote interface stays on this side
 * under a mutex and only decides whether a proxy may be made. A proxy adds one shared error
 * handler to each message it sends.
 */
#include "xpc_connection.h"

#include <QThread>
#include <atomic>

#include "xpc_link.h"
#include "xpc_queue.h"

namespace mirrow::host::xpc {
namespace {

// Starts at 1, so 0 is never a first serial.
std::atomic<quint64> g_nextSerial{1};

}  // namespace

std::shared_ptr<XpcConnection> XpcConnection::create(const QString &serviceName, unsigned options,
                                                     const XpcSettings &settings)
{
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<XpcConnection>(new XpcConnection(serviceName, options, settings));
}

XpcConnection::XpcConnection(const QString &serviceName, unsigned options, const XpcSettings &settings)
    : m_serial(g_nextSerial.fetch_add(1)),
      m_serviceName(serviceName),
      m_options(options),
      m_settings(settings),
      m_link(new XpcLink(serviceName, settings))
{
    // The link has no parent, as moveToThread() requires.
    m_link->moveToThread(xpcQueue());
}

XpcConnection::~XpcConnection()
{
    // The action runs after this object is gone, so it holds the link and not `this`. It queues
    // behind actions already posted, so those still reach the link before it shuts down.
    XpcLink *link = m_link;
    QMetaObject::invokeMethod(
        link,
        [link] {
            link->shutDown();
            link->deleteLater();
        },
        Qt::QueuedConnection);
}

QString XpcConnection::socketPath() const { return m_link->socketPath(); }

void XpcConnection::post(std::function<void(XpcLink &)> action) const
{
    XpcLink *link = m_link;
    // Queued even when the caller is on the I/O thread, so an action never runs inside the handler
    // that posted it.
    QMetaObject::invokeMethod(link, [link, action = std::move(action)] { action(*link); }, Qt::QueuedConnection);
}

void XpcConnection::setRemoteObjectInterface(const XpcInterface &interface)
{
    QMutexLocker lock(&m_mutex);
    m_interface = interface;
}

std::optional<XpcInterface> XpcConnection::remoteObjectInterface() const
{
    QMutexLocker lock(&m_mutex);
    return m_interface;
}

void XpcConnection::setInvalidationHandler(std::function<void()> handler)
{
    post([handler = std::move(handler)](XpcLink &link) mutable { link.setInvalidationHandler(std::move(handler)); });
}

void XpcConnection::setInterruptionHandler(std::function<void()> handler)
{
    post([handler = std::move(handler)](XpcLink &link) mutable { link.setInterruptionHandler(std::move(handler)); });
}

void XpcConnection::resume()
{
    post([](XpcLink &link) { link.resume(); });
}

void XpcConnection::invalidate()
{
    post([](XpcLink &link) { link.invalidate(QStringLiteral("its owner invalidated it")); });
}

void XpcConnection::send(const QString &method, const QJsonArray &args, XpcReplyHandler reply, XpcErrorHandler error)
{
    post([method, args, reply = std::move(reply), error = std::move(error)](XpcLink &link) mutable {
        link.send(method, args, std::move(reply), std::move(error));
    });
}

XpcRemoteProxy::XpcRemoteProxy(std::shared_ptr<XpcConnection> connection, XpcErrorHandler errorHandler)
    : m_connection(std::move(connection)),
      m_errorHandler(std::make_shared<const XpcErrorHandler>(std::move(errorHandler)))
{
}

void XpcRemoteProxy::send(const QString &method, const QJsonArray &args,
                          std::function<bool(const QJsonArray &)> reply) const
{
    // The callbacks share the handler but not the proxy or the connection, so a message in flight
    // keeps neither alive.
    auto errorHandler = m_errorHandler;
    auto fail = [errorHandler](const XpcMessageError &error) {
        if (*errorHandler)
            (*errorHandler)(error);
    };
    m_connection->send(
        method, args,
        [reply = std::move(reply), fail, method](const QJsonArray &values) {
            // An empty `reply` accepts whatever values arrive.
            if (reply && !reply(values))
                fail({kXpcReplyInvalid, QStringLiteral("The reply to %1 could not be read.").arg(method)});
        },
        fail);
}

std::shared_ptr<XpcRemoteProxy> remoteObjectProxyWithErrorHandler(const std::shared_ptr<XpcConnection> &connection,
                                                                  const QString &protocolName,
                                                                  XpcErrorHandler errorHandler)
{
    if (!connection)
        return nullptr;
    const auto interface = connection->remoteObjectInterface();
    if (!interface || interface->protocolName != protocolName)
        return nullptr;
    return std::make_shared<XpcRemoteProxy>(connection, std::move(errorHandler));
}

}  // namespace mirrow::host::xpc
