/*
 * Hands each HTTP exchange to a network thread, started at the first send, and brings the outcome
 * back to the caller's thread. send() queues a call to the worker; runExchange() awaits the
 * exchange there and posts the reply or the failure to the home object, where the AsyncResult that
 * send() awaits is settled.
 */
#include "http_transport.h"

#include <QThread>

#include "async/async_result.h"

namespace mirrow::app {
namespace {

// The network thread's side: its HTTP clients, created and destroyed on that thread.
class NetworkWorker : public QObject {
public:
    HttpClients &clients() { return m_clients; }

private:
    HttpClients m_clients;
};

// The parameters are taken by value: the queued lambda that starts this coroutine is gone once it
// first suspends, so the frame must hold its own copies.
QCoro::Task<> runExchange(NetworkWorker *worker, HttpExchange exchange, AsyncResult<HttpResponse> result,
                          QPointer<QObject> home)
{
    std::optional<HttpResponse> response;
    // An exception cannot travel through a queued call by itself, so it is carried as a pointer
    // and handed to the result on the other side.
    std::exception_ptr failure;
    try {
        response = co_await performHttpExchange(worker->clients(), std::move(exchange));
    } catch (...) {
        failure = std::current_exception();
    }
    // The result is touched only on the caller's thread.
    QMetaObject::invokeMethod(
        home.data(),
        [result, response = std::move(response), failure]() mutable {
            if (failure)
                result.fail(failure);
            else
                result.resolve(std::move(*response));
        },
        Qt::QueuedConnection);
}

}  // namespace

HttpTransport::HttpTransport() : m_home(std::make_unique<QObject>()) {}

HttpTransport::~HttpTransport()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // A QThread must not be destroyed while it runs, so this blocks until its event loop has
    // ended.
    m_thread->wait();
}

void HttpTransport::ensureStarted()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("api-network"));
    // No parent is given, because moveToThread refuses an object that has one.
    auto *worker = new NetworkWorker();
    worker->moveToThread(m_thread.get());
    // The clients belong to the network thread: they are destroyed on it, as it ends.
    QObject::connect(m_thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    m_worker = worker;
    m_thread->start();
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpExchange exchange)
{
    ensureStarted();
    AsyncResult<HttpResponse> result;
    QPointer<QObject> home = m_home.get();
    auto *worker = static_cast<NetworkWorker *>(m_worker.data());
    QMetaObject::invokeMethod(
        worker,
        [worker, exchange = std::move(exchange), result, home]() mutable {
            runExchange(worker, std::move(exchange), result, home);
        },
        Qt::QueuedConnection);
    HttpResponse response = co_await result;
    co_return response;
}

}  // namespace mirrow::app
