#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirrow::fake {

// What the server does with one custom-transport request.
enum class ZpqBehaviour {
    Answer,                // send the reply and close
    Stall,                 // accept the message, never answer, never close
    AnswerWithoutClosing,  // send the reply but keep the connection open
    CloseWithoutAnswer,    // close at once without a byte
    Flood,                 // send scrambled bytes without end, until the client closes or the service stops
};

struct ZpqAnswer {
    ZpqBehaviour behaviour = ZpqBehaviour::Answer;
    std::string plainReply;  // the reply bytes before scrambling
};

// The custom message transport on its own TCP port (127.0.0.1 only): one request and one reply per
// connection. A request is the UTF-8 of a JSON object with every byte XOR-ed with (length AND 0xFF), written
// without framing, so the server knows it is complete when it decodes; the reply is scrambled with the
// chained rule and ends when the server closes.
class ZpqServer {
public:
    using Handler = std::function<ZpqAnswer(const std::string &plainRequest)>;

    explicit ZpqServer(Handler handler);
    ~ZpqServer();
    ZpqServer(const ZpqServer &) = delete;
    ZpqServer &operator=(const ZpqServer &) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free port) and serves on threads. Returns the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    // The bytes every flood has sent so far, and the floods still sending.
    size_t floodedBytes() const { return m_floodedBytes; }
    int openFloods() const { return m_openFloods; }

    static std::string scrambleReply(const std::string &plain);
    static std::string descrambleRequest(const std::string &scrambled);

private:
    void acceptLoop();
    void serve(int fd);
    void trackConnection(int fd, bool add);
    void flood(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_floodedBytes{0};
    std::atomic<int> m_openFloods{0};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_connectionThreads;
    std::vector<int> m_openFds;
};

}  // namespace mirrow::fake
