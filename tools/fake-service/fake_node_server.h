#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

class TestCertificateAuthority;

// What a fake node does with a "/system/state" request.
enum class NodeBehaviour {
    Answer,         // the state JSON with Content-Length, its "t" being the request's "t"
    AnswerChunked,  // the same in chunked transfer coding, split in small chunks
    OtherHost,      // a well-formed answer whose "t" names another host
    Stall,          // read the request, then say nothing until the server stops
    CloseEarly,     // read the request and close without a reply
    HeadersOnly,    // a status line and headers, then close without the blank line
};

// A node's status server on 127.0.0.1 for tests: TLS with a certificate for "localhost" and 127.0.0.1 from
// the test's certificate authority, one thread per connection.
class FakeNodeServer {
public:
    FakeNodeServer(const TestCertificateAuthority &authority, NodeBehaviour behaviour);
    ~FakeNodeServer();
    FakeNodeServer(const FakeNodeServer &) = delete;
    FakeNodeServer &operator=(const FakeNodeServer &) = delete;

    // Binds a free port; returns it, or -1.
    int start();
    void stop();
    int port() const { return m_port; }

    // The answer's members besides "t" (tls_mode, node_tree, delay, …) and how long the answer takes.
    void setState(Json members);
    void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelay = delay; }
    void setBehaviour(NodeBehaviour behaviour) { m_behaviour = behaviour; }

    // Every request line received, oldest first.
    std::vector<std::string> requests() const;
    int connections() const { return m_connections.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    bool waitStopped(std::chrono::milliseconds limit);

    const TestCertificateAuthority &m_authority;
    std::atomic<NodeBehaviour> m_behaviour;
    std::atomic<std::chrono::milliseconds> m_answerDelay{std::chrono::milliseconds(0)};
    void *m_context = nullptr;  // SSL_CTX
    int m_listener = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::vector<std::thread> m_workers;
    // Open connections, shut down by stop() so no worker stays blocked on a client that went quiet.
    std::vector<int> m_open;
    std::vector<std::string> m_requests;
    Json m_state = Json::object();
};

}  // namespace mirrow::fake
