#pragma once

#include <QPointer>
#include <memory>

#include <qcoro/qcorotask.h>

#include "http_exchange.h"

class QObject;
class QThread;

namespace mirrow::app {

// Runs the HTTP exchanges of one API client on a network thread of its own: the client library reads a
// large body in big pieces when it arrives quickly, and those reads, the retries and the time-outs then
// never take the UI thread's time. The caller only receives the finished reply, its body still in pieces.
class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Completes on the calling thread; raises what performHttpExchange raises.
    QCoro::Task<HttpResponse> send(HttpExchange exchange);

private:
    void ensureStarted();

    std::unique_ptr<QThread> m_thread;
    QPointer<QObject> m_worker;  // lives on the network thread and owns its HTTP clients
    std::unique_ptr<QObject> m_home;  // lives on the caller's thread; results are delivered through it
};

}  // namespace mirrow::app
