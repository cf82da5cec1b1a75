#include "fake_service.h"

#include <httplib.h>

#include <chrono>

namespace mirrow::fake {

FakeService::FakeService() : m_server(std::make_unique<httplib::Server>()) { installRoutes(); }

FakeService::~FakeService() { stop(); }

void FakeService::installRoutes()
{
    m_server->Get("/health", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"status":"ok"})", "application/json");
    });
}

int FakeService::start(int port)
{
    // Loopback only: nothing outside this machine may reach the fake.
    const char *host = "127.0.0.1";
    if (port == 0)
        m_port = m_server->bind_to_any_port(host);
    else
        m_port = m_server->bind_to_port(host, port) ? port : -1;
    if (m_port < 0)
        return -1;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void FakeService::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

}  // namespace mirrow::fake
