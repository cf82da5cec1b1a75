#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace mirrow::fake {

// The service's servers for tests and the demo: one HTTP server on 127.0.0.1 with in-memory state.
// Each area adds its endpoints through a route installer.
class FakeService {
public:
    FakeService();
    ~FakeService();

    // Binds 127.0.0.1:`port` (0 picks a free port) and serves on a thread. Returns the bound port, or -1.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    httplib::Server &server() { return *m_server; }
    std::mutex &stateMutex() { return m_stateMutex; }

private:
    void installRoutes();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::mutex m_stateMutex;
    int m_port = -1;
};

}  // namespace mirrow::fake
