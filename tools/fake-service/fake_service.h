#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_json.h"
#include "wire_check.h"
#include "zpq_server.h"

namespace httplib {
struct DataSink;
struct Request;
struct Response;
class Server;
class SSLServer;
}  // namespace httplib

namespace mirrow::fake {

class TestCertificateAuthority;

// Serves `server` (bound already) on `thread` and returns once it runs: a stop() that came before the loop
// had started would be lost, and joining the thread would then wait for ever.
void serveOn(httplib::Server &server, std::thread &thread);

// One request as an endpoint sees it.
struct FakeCall {
    std::string transport;    // "POST", "GET" or "ZPQ"
    std::string endpoint;     // the endpoint path it reached (legacy dispatch: "/light/dispatch/v2?cmd=…")
    std::string target;       // HTTP: the raw request target; custom transport: the message's path
    std::string body;         // HTTP: the raw body; custom transport: the plain message text
    std::string contentType;  // HTTP: the Content-Type header
    std::string domain;       // custom transport: the message's domain
    Json fields;              // the body's, the query's or the message's fields
    std::string rejection;    // why the service refused it; empty when it reached the endpoint
};

struct FakeReply {
    int status = 200;
    Json body;
};

using FakeHandler = std::function<FakeReply(const FakeCall &)>;

// An endpoint served under its current path and, when it has one, its legacy path, by POST and GET (and
// the current path over the custom transport). The common fields and the signature are checked first.
struct FakeEndpoint {
    std::string currentPath;
    std::string legacyPath;
    bool requireCommon = true;
    bool requireSign = true;
    FakeHandler handler;
};

// What a test makes one endpoint path do (the current or the legacy path).
struct HttpScenario {
    int answer503Times = 0;              // the first N requests get 503
    bool stall = false;                  // never answer, until the service stops
    int errorStatus = 0;                 // answer every request with this status and `errorBody`
    std::string errorBody;
    std::string location;                // with `errorStatus`: a Location header (a redirect)
    std::optional<std::string> rawBody;  // answer 200 with this body instead of the endpoint's reply
    std::string contentType = "application/json; charset=utf-8";
    bool flood = false;                   // answer 200 without a Content-Length and send without end
    std::chrono::milliseconds trickle{0};  // answer 200 and send one more byte this often, without end
    std::chrono::milliseconds delay{0};    // answer as usual, only this much later
};

enum class ZpqScenarioKind {
    Answer,                // the endpoint's reply
    Stall,                 // never answer nor close (time-out, 6004)
    AnswerWithoutClosing,  // the reply, but the connection stays open (6004)
    CloseWithoutAnswer,    // nothing at all (6005)
    BrokenUtf8,            // a reply that is not UTF-8 (6006)
    NotAnObject,           // `plainReply`, e.g. "[]" or "42" (6007)
    LargeReply,            // a valid object of `replyBytes` bytes (decoded in a worker; 6008 when no slot frees)
    Endless,               // reply bytes without end, never closing (6009 at the client's size limit)
};

struct ZpqScenario {
    ZpqScenarioKind kind = ZpqScenarioKind::Answer;
    std::string plainReply = "[]";
    size_t replyBytes = 600'000;
    std::chrono::milliseconds delay{0};  // how long the answer takes (to order replies between hosts)
};

// The service's servers for tests and the demo, on 127.0.0.1 only: the REST API over HTTP and, when asked,
// over TLS with a test certificate authority that only the tests trust, and the custom message transport on
// a TCP port of its own. It checks the common fields and the signature of every request like the real
// service. Each area adds its endpoints with addEndpoint (or raw routes on server()) before start.
class FakeService {
public:
    struct Options {
        SigningValues signing;
    };

    FakeService();
    explicit FakeService(Options options);
    ~FakeService();

    // Binds 127.0.0.1:`port` (0 picks a free port) and serves on a thread. Returns the bound port, or -1.
    int start(int port = 0);
    // The same over TLS with the test certificate authority.
    int startTls(int port = 0);
    // The custom message transport on its own port.
    int startCustomTransport(int port = 0);
    void stop();

    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    int customTransportPort() const;
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string tlsBaseUrl() const { return "https://127.0.0.1:" + std::to_string(m_tlsPort); }
    std::string customTransportBaseUrl() const { return "tcp://127.0.0.1:" + std::to_string(customTransportPort()); }
    // The PEM of the test certificate authority (after startTls).
    std::string testCaPem() const;

    void addEndpoint(FakeEndpoint endpoint);
    void setScenario(const std::string &path, HttpScenario scenario);
    void setZpqScenario(const std::string &path, ZpqScenario scenario);
    void clearScenarios();
    // Lets every stalled request go (they answer 504).
    void releaseStalls();

    // The body bytes that flooding and trickling replies have sent, and those still sending (HTTP and the
    // custom transport together).
    size_t streamedBytes() const;
    int openStreams() const;

    // Every request that reached an endpoint path, refused ones included, oldest first.
    std::vector<FakeCall> calls() const;
    size_t callCount(const std::string &endpointPath) const;
    // The latest call to the endpoint; an empty call when there was none.
    FakeCall lastCallTo(const std::string &endpointPath) const;
    void clearCalls();

    httplib::Server &server() { return *m_server; }
    // A raw GET route on the plain server and, once it starts, the TLS one (pictures served to both).
    void addRawGet(const std::string &pattern, std::function<void(const httplib::Request &, httplib::Response &)> handler);
    std::mutex &stateMutex() { return m_stateMutex; }

private:
    void installBuiltInEndpoints();
    void installDispatch(httplib::Server &server);
    // The endpoint a path reaches, and the key its scenarios and calls are kept under.
    const FakeEndpoint *findEndpoint(const std::string &path, std::string *key) const;
    struct HttpOutcome {
        int status = 200;
        std::string body;
        std::string contentType = "application/json; charset=utf-8";
        std::string location;
        bool flood = false;
        std::chrono::milliseconds trickle{0};
    };
    // Sends a flooding or trickling body until the client goes or the service stops.
    bool streamPiece(const HttpOutcome &outcome, httplib::DataSink &sink);
    HttpOutcome handleHttp(const std::string &method, const std::string &target, const std::string &body,
                           const std::string &contentType);
    ZpqAnswer handleCustomTransport(const std::string &plain);
    bool waitWhileStalled();

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<TestCertificateAuthority> m_authority;
    std::unique_ptr<httplib::SSLServer> m_tlsServer;
    std::unique_ptr<ZpqServer> m_zpqServer;
    std::thread m_thread;
    std::thread m_tlsThread;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stallChanged;
    bool m_stopping = false;
    int m_stallGeneration = 0;
    std::vector<FakeEndpoint> m_endpoints;
    std::vector<std::pair<std::string, std::function<void(const httplib::Request &, httplib::Response &)>>> m_rawGets;
    // Shared, so that a request does not copy a large scenario body under the lock.
    std::map<std::string, std::shared_ptr<const HttpScenario>> m_scenarios;
    std::map<std::string, int> m_served503;
    std::map<std::string, ZpqScenario> m_zpqScenarios;
    std::vector<FakeCall> m_calls;
    std::atomic<size_t> m_streamedBytes{0};
    std::atomic<int> m_openStreams{0};
    int m_port = -1;
    int m_tlsPort = -1;
};

}  // namespace mirrow::fake
