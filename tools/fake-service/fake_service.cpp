/*
 * Fakes a service over plain HTTP, TLS and a custom message transport, all working on one endpoint
 * table and one call log. handleHttp() and handleCustomTransport() find the endpoint, apply the
 * scenario a test has set, check fields and signature, and let the endpoint's handler write the
 * reply. m_stateMutex guards the table, the scenarios and the log, and is released before delays
 * and handlers run. Raw routes must be added before start() and startTls(), because the catch-all
 * routes registered there match first otherwise.
 */
#include "fake_service.h"

#include <thread>

#include <httplib.h>

#include <chrono>

#include "test_ca.h"

namespace mirrow::fake {
namespace {

// Many commands can share this path, so an endpoint behind it is registered together with its
// command, as in "/light/dispatch/v2?cmd=echo".
const std::string kDispatchPath = "/light/dispatch/v2";

Json errorBody(const std::string &message)
{
    return Json::object({{"message", Json::string(message)}, {"reason", Json::string(message)}});
}

std::string statusPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Unlisted codes get a rough phrase: 302 becomes "OK" and 429 becomes "Error".
    default: return status < 400 ? "OK" : "Error";
    }
}

int bindLoopback(httplib::Server &server, int port)
{
    // Loopback only: nothing outside this machine may reach the fake.
    const char *host = "127.0.0.1";
    // A reply goes out in more than one write; with Nagle's delay each later write of a kept connection
    // waits for the client's delayed acknowledgement (40 ms on Linux), which a service that answers at once
    // never makes its clients wait.
    server.set_tcp_nodelay(true);
    // Port 0 asks for a free port. Either way the result is the bound port, or a negative number
    // on failure, which is what the start methods test for.
    if (port == 0)
        return server.bind_to_any_port(host);
    return server.bind_to_port(host, port) ? port : -1;
}

}  // namespace

// The server must already be bound and must outlive the thread, which holds it by reference.
// Waiting until it runs keeps a stop() that follows at once from arriving before there is a loop
// to end.
void serveOn(httplib::Server &server, std::thread &thread)
{
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::FakeService() : FakeService(Options{}) {}

FakeService::FakeService(Options options)
    : m_options(std::move(options)), m_server(std::make_unique<httplib::Server>())
{
    installBuiltInEndpoints();
}

FakeService::~FakeService() { stop(); }

void FakeService::installBuiltInEndpoints()
{
    // Registered on the plain server itself and not in the endpoint table, so it needs no
    // signature, takes no scenario and leaves no entry in calls(). The TLS server does not get
    // this route.
    m_server->Get("/health", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"status":"ok"})", "application/json");
    });
    // The health ping the app probes hosts with: unsigned common fields, but signed.
    addEndpoint({"/api/v3/ping", "/light/link", false, true, [](const FakeCall &) {
                     return FakeReply{200, Json::object({{"ok", Json::string("ok")}, {"mark", Json::string("fake")}})};
                 }});
    // Answers with what it received, so tests see the fields in the order and form they arrived.
    addEndpoint({"/api/v3/echo", kDispatchPath + "?cmd=echo", true, true, [](const FakeCall &call) {
                     return FakeReply{200, Json::object({{"status", Json::string("ok")},
                                                         {"transport", Json::string(call.transport)},
                                                         {"fields", call.fields}})};
                 }});
}

void FakeService::addEndpoint(FakeEndpoint endpoint)
{
    std::lock_guard lock(m_stateMutex);
    m_endpoints.push_back(std::move(endpoint));
}

void FakeService::setScenario(const std::string &path, HttpScenario scenario)
{
    std::lock_guard lock(m_stateMutex);
    // Requests in progress share ownership of the scenario they started with, so replacing it here
    // does not pull it from under them.
    m_scenarios[path] = std::make_shared<const HttpScenario>(std::move(scenario));
    // A new scenario starts its count of 503 answers afresh.
    m_served503[path] = 0;
}

void FakeService::setZpqScenario(const std::string &path, ZpqScenario scenario)
{
    std::lock_guard lock(m_stateMutex);
    m_zpqScenarios[path] = std::move(scenario);
}

void FakeService::clearScenarios()
{
    std::lock_guard lock(m_stateMutex);
    m_scenarios.clear();
    m_served503.clear();
    m_zpqScenarios.clear();
}

void FakeService::releaseStalls()
{
    {
        std::lock_guard lock(m_stateMutex);
        // Raising the number frees the requests that are stalled now; one that stalls later
        // remembers the new number and waits for the next release.
        ++m_stallGeneration;
    }
    m_stallChanged.notify_all();
}

std::vector<FakeCall> FakeService::calls() const
{
    std::lock_guard lock(m_stateMutex);
    return m_calls;
}

// Refused calls count too. The path is compared with the one the client used, so a call through
// the legacy path does not count for the current path.
size_t FakeService::callCount(const std::string &endpointPath) const
{
    std::lock_guard lock(m_stateMutex);
    size_t count = 0;
    for (const auto &call : m_calls)
        count += call.endpoint == endpointPath ? 1 : 0;
    return count;
}

// Searches from the newest call backwards. Without a match it returns a default FakeCall, so check
// its endpoint field before relying on the rest.
FakeCall FakeService::lastCallTo(const std::string &endpointPath) const
{
    std::lock_guard lock(m_stateMutex);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        if (it->endpoint == endpointPath)
            return *it;
    return {};
}

void FakeService::clearCalls()
{
    std::lock_guard lock(m_stateMutex);
    m_calls.clear();
}

// Gives -1 until startCustomTransport() has created the server.
int FakeService::customTransportPort() const { return m_zpqServer ? m_zpqServer->port() : -1; }

std::string FakeService::testCaPem() const { return m_authority ? m_authority->caCertificatePem() : std::string(); }

// Call with m_stateMutex held and copy the endpoint before releasing it, since addEndpoint() may
// move the vector's elements.
const FakeEndpoint *FakeService::findEndpoint(const std::string &path, std::string *key) const
{
    for (const auto &endpoint : m_endpoints) {
        if (endpoint.currentPath == path || (!endpoint.legacyPath.empty() && endpoint.legacyPath == path)) {
            *key = path;
            return &endpoint;
        }
    }
    return nullptr;
}

// Blocks until releaseStalls() or stop(). If the number is 3 on entry, the wait ends once it is 4;
// a release that came before entry has no effect. False means the service is stopping.
bool FakeService::waitWhileStalled()
{
    std::unique_lock lock(m_stateMutex);
    const int generation = m_stallGeneration;
    m_stallChanged.wait(lock, [&] { return m_stopping || m_stallGeneration != generation; });
    return !m_stopping;
}

// The order of the steps decides which answer wins. Counted 503s, stalls, delays and error
// statuses come before the request is checked, so they also hit a badly signed request. Streams
// and raw bodies come after the checks and reach valid requests only. An unknown path gets 404 and
// is not logged.
FakeService::HttpOutcome FakeService::handleHttp(const std::string &method, const std::string &target,
                                                 const std::string &body, const std::string &contentType)
{
    FakeCall call;
    call.transport = method;
    call.target = target;
    call.body = body;
    call.contentType = contentType;
    // A POST starts with no fields and gets them from its body further down, so one that is
    // stalled or failed by a scenario is logged with empty fields, though with its raw body.
    call.fields = method == "GET" ? queryFields(target) : Json::object();

    std::string path = targetPath(target);
    // Reduces the query to the command: "/light/dispatch/v2?a=1&cmd=echo" is looked up as
    // "/light/dispatch/v2?cmd=echo".
    if (path == kDispatchPath)
        path += "?cmd=" + queryFields(target).textOf("cmd");

    // A default scenario stands in when none is set, so the steps below need no null check. The
    // holder also keeps the scenario alive after the lock is gone.
    auto scenarioHolder = std::make_shared<const HttpScenario>();
    FakeEndpoint endpoint;
    {
        std::lock_guard lock(m_stateMutex);
        std::string key;
        const FakeEndpoint *found = findEndpoint(path, &key);
        if (!found)
            return {404, writeJson(errorBody("not found"))};
        endpoint = *found;
        call.endpoint = key;
        auto it = m_scenarios.find(key);
        if (it != m_scenarios.end()) {
            scenarioHolder = it->second;
            // With answer503Times at 2, the counts 0 and 1 give a 503 and the third request, at
            // count 2, goes on.
            if (m_served503[key] < scenarioHolder->answer503Times) {
                ++m_served503[key];
                call.rejection = "503";
                // Added directly, because the mutex that record() takes is already held here.
                m_calls.push_back(call);
                return {503, writeJson(errorBody("busy"))};
            }
        }
    }
    const HttpScenario &scenario = *scenarioHolder;
    // Each path below logs the call once, before it replies or blocks. An empty text marks a call
    // that passed the checks.
    auto record = [&](const std::string &rejection) {
        call.rejection = rejection;
        std::lock_guard lock(m_stateMutex);
        m_calls.push_back(call);
    };

    if (scenario.stall) {
        // Logged before blocking, so a test can wait for this entry and then call releaseStalls().
        record("stalled");
        waitWhileStalled();
        return {504, writeJson(errorBody("released"))};
    }
    // Unlike a stall, this sleep is not cut short by stop().
    if (scenario.delay.count() > 0)
        std::this_thread::sleep_for(scenario.delay);
    if (scenario.errorStatus) {
        record("error scenario");
        return {scenario.errorStatus, scenario.errorBody, scenario.contentType, scenario.location};
    }
    if (method == "POST") {
        // An empty body is accepted as a request without fields; the field and signature checks
        // then decide.
        if (!body.empty()) {
            std::string why;
            auto parsed = parseJson(body, &why);
            if (!parsed || !parsed->isObject()) {
                record("body is not a JSON object: " + why);
                return {400, writeJson(errorBody("body is not a JSON object"))};
            }
            call.fields = std::move(*parsed);
        }
    }
    // Checked before the signature, so a request that fails both gets 400 and not 401.
    if (endpoint.requireCommon) {
        if (auto missing = missingCommonField(call.fields)) {
            record("missing field " + *missing);
            return {400, writeJson(errorBody("missing field " + *missing))};
        }
    }
    if (endpoint.requireSign) {
        std::string why;
        // For GET the signature is checked on the raw target, for POST on the parsed fields.
        const bool valid = method == "GET" ? querySignatureValid(target, m_options.signing, &why)
                                           : bodySignatureValid(call.fields, m_options.signing, &why);
        if (!valid) {
            record(why);
            return {401, writeJson(errorBody(why))};
        }
    }
    if (scenario.flood || scenario.trickle.count() > 0) {
        record("streaming");
        // This outcome carries just the stream settings; installDispatch() sees them and produces
        // the body through streamPiece().
        HttpOutcome streaming{200, {}, scenario.contentType, {}};
        streaming.flood = scenario.flood;
        streaming.trickle = scenario.trickle;
        return streaming;
    }
    record("");
    if (scenario.rawBody)
        return {200, *scenario.rawBody, scenario.contentType};
    // Runs on a copy of the endpoint and without the lock, so a handler may itself call methods
    // that take it.
    const FakeReply reply = endpoint.handler(call);
    return {reply.status, writeJson(reply.body)};
}

// This transport carries no status: a refusal is a normal answer holding an "error" object, and a
// handler's status is dropped. Messages that are not a JSON object or name an unknown path are
// refused without being logged.
ZpqAnswer FakeService::handleCustomTransport(const std::string &plain)
{
    auto refuse = [](const std::string &why) {
        return ZpqAnswer{ZpqBehaviour::Answer,
                         writeJson(Json::object({{"error", errorBody(why)}}))};
    };
    FakeCall call;
    call.transport = "ZPQ";
    call.body = plain;
    auto message = parseJson(plain);
    if (!message || !message->isObject())
        return refuse("message is not a JSON object");
    call.target = message->textOf("path");
    call.domain = message->textOf("domain");
    if (const Json *data = message->find("data"))
        call.fields = *data;

    ZpqScenario scenario;
    FakeEndpoint endpoint;
    {
        std::lock_guard lock(m_stateMutex);
        std::string key;
        const FakeEndpoint *found = findEndpoint(call.target, &key);
        // findEndpoint() accepts legacy paths as well; the second test shuts them out, so this
        // transport serves current paths only.
        if (!found || found->currentPath != call.target)
            return refuse("not found");
        endpoint = *found;
        call.endpoint = key;
        if (auto it = m_zpqScenarios.find(key); it != m_zpqScenarios.end())
            scenario = it->second;
    }
    auto record = [&](const std::string &rejection) {
        call.rejection = rejection;
        std::lock_guard lock(m_stateMutex);
        m_calls.push_back(call);
    };
    // The message itself must be what the client promises: path, domain, data and its own timestamp.
    if (message->members().size() != 4 || message->members()[0].first != "path" ||
        message->members()[1].first != "domain" || message->members()[2].first != "data" ||
        message->members()[3].first != "timestamp") {
        // The order counts as well as the names: the same four keys with "domain" ahead of "path"
        // are refused.
        record("message keys");
        return refuse("message keys");
    }
    if (endpoint.requireCommon) {
        if (auto missing = missingCommonField(call.fields)) {
            record("missing field " + *missing);
            return refuse("missing field " + *missing);
        }
    }
    if (endpoint.requireSign) {
        std::string why;
        if (!bodySignatureValid(call.fields, m_options.signing, &why)) {
            record(why);
            return refuse(why);
        }
    }
    record("");
    // Scenarios act here, after the checks, so a message with a bad signature is refused even when
    // a stall is set for its path.
    if (scenario.delay.count() > 0)
        std::this_thread::sleep_for(scenario.delay);
    switch (scenario.kind) {
    case ZpqScenarioKind::Stall:
        return {ZpqBehaviour::Stall, {}};
    case ZpqScenarioKind::CloseWithoutAnswer:
        return {ZpqBehaviour::CloseWithoutAnswer, {}};
    case ZpqScenarioKind::BrokenUtf8:
        // C3 opens a two-byte UTF-8 sequence but 28 cannot continue it, and FF never occurs in
        // UTF-8.
        return {ZpqBehaviour::Answer, std::string("{\"status\":\"ok\",\"text\":\"\xC3\x28\xFF\"}")};
    case ZpqScenarioKind::NotAnObject:
        return {ZpqBehaviour::Answer, scenario.plainReply};
    case ZpqScenarioKind::LargeReply: {
        const std::string head = "{\"status\":\"ok\",\"padding\":\"";
        const std::string tail = "\"}";
        // The frame takes 26 + 2 bytes, so a replyBytes of 1000 gets 972 fill characters.
        // Comparing first keeps the unsigned subtraction from wrapping; at 28 or less the fill is
        // empty and the reply is 28 bytes long.
        const size_t fill = scenario.replyBytes > head.size() + tail.size() ? scenario.replyBytes - head.size() - tail.size() : 0;
        return {ZpqBehaviour::Answer, head + std::string(fill, 'x') + tail};
    }
    case ZpqScenarioKind::Endless:
        return {ZpqBehaviour::Flood, {}};
    case ZpqScenarioKind::AnswerWithoutClosing:
        return {ZpqBehaviour::AnswerWithoutClosing, writeJson(endpoint.handler(call).body)};
    case ZpqScenarioKind::Answer:
        break;
    }
    return {ZpqBehaviour::Answer, writeJson(endpoint.handler(call).body)};
}

// The HTTP library calls this again and again, one piece per call, until it returns false. That
// happens when the service stops or a write fails; the body never finishes by itself.
bool FakeService::streamPiece(const HttpOutcome &outcome, httplib::DataSink &sink)
{
    auto stopping = [this] {
        std::lock_guard lock(m_stateMutex);
        return m_stopping;
    };
    if (stopping())
        return false;
    if (outcome.flood) {
        // Built once and shared by all floods. A piece is 12 + 65536 = 65548 bytes.
        static const std::string piece = "{\"padding\":\"" + std::string(64 * 1024, 'x');
        if (!sink.write(piece.data(), piece.size()))
            return false;
        m_streamedBytes += piece.size();
        return true;
    }
    // A byte now and then: the connection never falls silent for long, and the body never ends.
    const auto wake = std::chrono::steady_clock::now() + outcome.trickle;
    while (std::chrono::steady_clock::now() < wake) {
        if (stopping())
            return false;
        // Sleeps in slices of at most 20 ms, so a trickle of one second does not keep stop()
        // waiting that long.
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(outcome.trickle, std::chrono::milliseconds(20)));
    }
    if (!sink.write(" ", 1))
        return false;
    ++m_streamedBytes;
    return true;
}

size_t FakeService::streamedBytes() const
{
    return m_streamedBytes + (m_zpqServer ? m_zpqServer->floodedBytes() : 0);
}

int FakeService::openStreams() const { return m_openStreams + (m_zpqServer ? m_zpqServer->openFloods() : 0); }

void FakeService::installDispatch(httplib::Server &server)
{
    auto dispatch = [this](const httplib::Request &request, httplib::Response &response) {
        HttpOutcome outcome =
            handleHttp(request.method, request.target, request.body, request.get_header_value("Content-Type"));
        response.status = outcome.status;
        response.reason = statusPhrase(outcome.status);
        if (!outcome.location.empty())
            response.set_header("Location", outcome.location);
        if (outcome.flood || outcome.trickle.count() > 0) {
            // Chunked: no Content-Length, so only the client's own limits end the body.
            ++m_openStreams;
            // The handler returns before the body is produced, so the provider keeps its own copy
            // of the outcome. The second callback runs when the stream is over, successful or not,
            // and balances the increment above.
            response.set_chunked_content_provider(
                outcome.contentType,
                [this, outcome](size_t, httplib::DataSink &sink) { return streamPiece(outcome, sink); },
                [this](bool) { --m_openStreams; });
            return;
        }
        response.set_content(std::move(outcome.body), outcome.contentType.c_str());
    };
    // Registered last, so the raw routes other areas add first take precedence.
    server.Post(".*", dispatch);
    server.Get(".*", dispatch);
}

int FakeService::start(int port)
{
    installDispatch(*m_server);
    m_port = bindLoopback(*m_server, port);
    if (m_port < 0)
        return -1;
    serveOn(*m_server, m_thread);
    return m_port;
}

void FakeService::addRawGet(const std::string &pattern,
                            std::function<void(const httplib::Request &, httplib::Response &)> handler)
{
    m_server->Get(pattern, handler);
    // Kept for startTls(), which creates its server later and registers these routes there too.
    m_rawGets.emplace_back(pattern, std::move(handler));
}

int FakeService::startTls(int port)
{
    m_authority = std::make_unique<TestCertificateAuthority>();
    m_tlsServer = std::make_unique<httplib::SSLServer>(m_authority->serverCertificate(), m_authority->serverKey());
    if (!m_tlsServer->is_valid())
        return -1;
    for (const auto &[pattern, handler] : m_rawGets)
        m_tlsServer->Get(pattern, handler);
    // Both servers dispatch to the same handlers, so a scenario, its count of 503 answers and the
    // call log cover plain and TLS requests together.
    installDispatch(*m_tlsServer);
    m_tlsPort = bindLoopback(*m_tlsServer, port);
    if (m_tlsPort < 0)
        return -1;
    serveOn(*m_tlsServer, m_tlsThread);
    return m_tlsPort;
}

int FakeService::startCustomTransport(int port)
{
    m_zpqServer = std::make_unique<ZpqServer>([this](const std::string &plain) { return handleCustomTransport(plain); });
    return m_zpqServer->start(port);
}

void FakeService::stop()
{
    {
        // The flag and the notification come first, because the joins below wait for running
        // handlers, and a stalled or streaming one ends only when it sees the flag.
        std::lock_guard lock(m_stateMutex);
        m_stopping = true;
    }
    m_stallChanged.notify_all();
    // A thread is joinable only if its server got as far as serveOn(), so this also covers a
    // failed bind and a second stop().
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
    if (m_tlsThread.joinable()) {
        m_tlsServer->stop();
        m_tlsThread.join();
    }
    if (m_zpqServer)
        m_zpqServer->stop();
}

}  // namespace mirrow::fake
