#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace mirrow::fake {

// How the fake STUN server answers a Binding request.
enum class StunAnswer {
    XorMapped,         // a success response with XOR-MAPPED-ADDRESS = `mappedAddress`:`mappedPort`
    MappedOnly,        // a success response with only the old MAPPED-ADDRESS
    WrongTransaction,  // a well-formed XOR-MAPPED answer for another transaction id
    ForeignSource,     // the right answer, but sent from another port than the one asked
    Silent,            // no answer at all
};

// A STUN server on 127.0.0.1 UDP for tests. It answers each request on its own thread, as told.
class FakeStunServer {
public:
    FakeStunServer();
    ~FakeStunServer();
    FakeStunServer(const FakeStunServer &) = delete;
    FakeStunServer &operator=(const FakeStunServer &) = delete;

    // Binds a free port; returns it, or -1.
    int start();
    void stop();
    int port() const { return m_port; }

    void setAnswer(StunAnswer answer);
    // The address the server reports (IPv4 text).
    void setMappedAddress(const std::string &address, int port);
    int requests() const { return m_requests.load(); }

private:
    void serve();

    int m_socket = -1;
    int m_foreignSocket = -1;
    int m_port = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    StunAnswer m_answer = StunAnswer::XorMapped;
    std::string m_mappedAddress = "198.51.100.23";
    int m_mappedPort = 40000;
};

}  // namespace mirrow::fake
