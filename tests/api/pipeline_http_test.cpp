// The request pipeline over HTTP against the fake service: both API modes, the signature the service
// re-computes, retries, time-outs, error replies, large bodies, the proxy directive and the host check.
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <httplib.h>

#include "api/api_exception.h"
#include "api/compact_json.h"
#include "core/identity/app_identity.h"
#include "api/transport_errors.h"
#include "pipeline_fixture.h"
#include "support/case_names.h"

using namespace mirrow::app;
using namespace mirrow::test;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

class HttpPipelineTest : public PipelineTest {};

TEST_F(HttpPipelineTest, CurrentApiPostsSignedJsonTheServiceAccepts)
{
    // The value is a list of launch parameter names split by bars. Two of the three collide on
    // purpose: token is also a field of the caller, and sign is also computed by the client.
    RemoteConfig::instance().replace({{"req_append_clipboard_data", QStringLiteral("source|token|sign")}});
    LaunchParams::values() = {{"source", "web"}, {"token", "from-clipboard"}, {"sign", "forged"}};
    RequestOptions options;
    // Slash, quotes, a non-ASCII letter and a newline can each be escaped in more than one way, so
    // signing one form and sending another would break the signature.
    options.params = fields({{"token", "t-1"}, {"note", QString::fromUtf8("a/b \"q\" é\n")}, {"n", 7}});
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);

    ASSERT_FALSE(envelope.isError()) << compact(envelope.map()).constData();
    const fake::FakeCall call = lastCall();
    // An empty rejection means the service's own check of the signature passed, so the forged sign
    // from the launch parameters was not the one used.
    EXPECT_EQ(call.rejection, "");
    EXPECT_EQ(call.transport, "POST");
    EXPECT_EQ(call.contentType, "application/json; charset=utf-8");
    // Pins the order as well as the set: the caller's fields, the common ones, the launch
    // parameter source, then timestamp and sign. Token appears once, though it was offered twice.
    EXPECT_EQ(keysOf(call.fields), (std::vector<std::string>{"token", "note", "n", "app", "version", "lang", "platform",
                                                             "device", "channel", "source", "timestamp", "sign"}));
    // The caller's value wins over "from-clipboard".
    EXPECT_EQ(call.fields.textOf("token"), "t-1");
    EXPECT_EQ(call.fields.textOf("source"), "web");
    EXPECT_EQ(envelope.data().toObject().value("fields").toObject().value("note").toString(),
              QString::fromUtf8("a/b \"q\" é\n"));
}

TEST_F(HttpPipelineTest, AServiceWithAnotherSigningConstantRefusesTheRequest)
{
    fake::FakeService::Options options;
    // Only this service's constant is changed; the client goes on signing with its own, so the two
    // signatures differ.
    options.signing.constant = std::string(40, 'a');
    fake::FakeService other(options);
    ASSERT_GT(other.start(), 0);
    // Has to follow start(), since the address contains the port chosen there.
    useBase(qs(other.baseUrl()));

    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    EXPECT_TRUE(envelope.isError());
    EXPECT_EQ(envelope.errorCode(), "401");
    EXPECT_EQ(envelope.error().value("message").toString(), "invalid sign");
    // A refused call is recorded too, which lets the test tell a signature refusal from other
    // causes of a 401.
    EXPECT_EQ(other.calls().back().rejection, "invalid sign");
}

TEST_F(HttpPipelineTest, LegacyApiSendsAGetWithParamsBeforeTheCommonFields)
{
    RemoteConfig::instance().setApiVersion(QStringLiteral("1"));
    // Setting the version does not by itself switch the mode the registry worked out in SetUp, so
    // it is recomputed before a path is selected.
    HostRegistry::instance().recomputeApiMode();
    const QString path = client->selectApiPath(QStringLiteral("/api/v3/echo"), QStringLiteral("/light/dispatch/v2?cmd=echo"));
    ASSERT_EQ(path, "/light/dispatch/v2?cmd=echo");

    RequestOptions options;
    // Unescaped, the first value would end at "&" and add a second app field, and "#" would cut
    // the query off. The second holds a literal "%20", which must arrive as those three characters
    // and not as a space.
    options.params = fields({{"name", QString::fromUtf8("a&app=evil #x?=é")}, {"pass", "p%20q'()*!$,;:@~/"}});
    const ReplyEnvelope envelope = send(path, options);

    ASSERT_FALSE(envelope.isError()) << compact(envelope.map()).constData();
    const fake::FakeCall call = lastCall();
    EXPECT_EQ(call.transport, "GET");
    EXPECT_EQ(call.rejection, "");
    // The cmd of the path's own query comes first, then the caller's fields, then the common ones.
    // There is no source, as no launch parameters are set here.
    EXPECT_EQ(keysOf(call.fields), (std::vector<std::string>{"cmd", "name", "pass", "app", "version", "lang", "platform",
                                                             "device", "channel", "timestamp", "sign"}));
    EXPECT_EQ(call.fields.textOf("name"), "a&app=evil #x?=é");
    EXPECT_EQ(call.fields.textOf("pass"), "p%20q'()*!$,;:@~/");
    // The client's own app value arrives, not the "evil" inside the name field.
    EXPECT_EQ(call.fields.textOf("app"), AppIdentity::app().toStdString());
}

TEST_F(HttpPipelineTest, LegacyApiStillPostsWhenTheEndpointAsksForPost)
{
    RemoteConfig::instance().setApiVersion(QStringLiteral("1"));
    HostRegistry::instance().recomputeApiMode();
    // With no legacy path to offer, the current one is returned even in legacy mode.
    EXPECT_EQ(client->selectApiPath(QStringLiteral("/api/v3/web-logo"), QString()), "/api/v3/web-logo");
    RequestOptions options;
    // An explicit mode overrides the GET that legacy mode would otherwise use, as the test above
    // shows for the same path.
    options.mode = QStringLiteral("post");
    ASSERT_FALSE(send(QStringLiteral("/light/dispatch/v2?cmd=echo"), options).isError());
    EXPECT_EQ(lastCall().transport, "POST");
}

TEST_F(HttpPipelineTest, UnsignedPostWithoutFieldsHasNoBody)
{
    fake::FakeEndpoint open{"/api/v3/open", "", false, false, [](const fake::FakeCall &) {
                                return fake::FakeReply{200, fake::Json::object({{"ok", fake::Json::boolean(true)}})};
                            }};
    service.addEndpoint(open);
    RequestOptions options;
    // Both switches are needed for an empty request: common fields or a signature would each put
    // something in the body.
    options.addCommon = false;
    options.sign = false;
    ASSERT_FALSE(send(QStringLiteral("/api/v3/open"), options).isError());
    EXPECT_EQ(lastCall().body, "");
    // No content type is sent either, since there is no body to describe.
    EXPECT_EQ(lastCall().contentType, "");
}

struct RetryCase {
    const char *name;
    // How many requests are answered 503 before the service replies normally.
    int failures;
    bool succeeds;
    // Requests in total, the first one included: two failures and a success make 3, and a service
    // that stays busy sees 1 + 3 = 4.
    size_t attempts;
};

class Retries : public PipelineTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retries, A503IsSentAgainAtMostThreeTimes)
{
    fake::HttpScenario busy;
    busy.answer503Times = GetParam().failures;
    service.setScenario("/api/v3/echo", busy);
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    EXPECT_EQ(envelope.isError(), !GetParam().succeeds) << GetParam().name;
    EXPECT_EQ(service.callCount("/api/v3/echo"), GetParam().attempts) << GetParam().name;
    if (!GetParam().succeeds) {
        EXPECT_EQ(envelope.errorCode(), "503");
        // The envelope of a failed request still carries the last HTTP reply; the pointer is
        // checked before the next line reads through it.
        ASSERT_TRUE(envelope.rawResponse());
        EXPECT_EQ(envelope.rawResponse()->status, 503);
    }
}

// Nine failures are more than the four attempts can use up, so the second case ends by running out
// of retries.
INSTANTIATE_TEST_SUITE_P(Counts, Retries,
                         ::testing::Values(RetryCase{"two then fine", 2, true, 3}, RetryCase{"always busy", 9, false, 4}), testsupport::ByName{});

TEST_F(HttpPipelineTest, TheTimeoutCountsTheRetries)
{
    fake::HttpScenario busy;
    // More failures than the retries could get through, so the request can't end in success.
    busy.answer503Times = 100;
    service.setScenario("/api/v3/echo", busy);
    RequestOptions options;
    options.timeout = 1000ms;  // the waits alone are 500 + 750 ms
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);
    // The last reply was a 503, but running out of time is what gets reported.
    EXPECT_EQ(envelope.errorCode(), "9408");
    // The first request goes out at about 0 ms and the second after the 500 ms wait. The next wait
    // of 750 ms would end at about 1250 ms, past the 1000 ms limit, so a third is never sent.
    EXPECT_EQ(service.callCount("/api/v3/echo"), 2u);
}

TEST_F(HttpPipelineTest, ARefusedConnectionIsNotRetriedAndLeavesNoSecretInTheError)
{
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    useBase(dead);
    // Legacy mode puts the fields into the URL of a GET, where an error text that quotes the URL
    // would give them away.
    RemoteConfig::instance().setApiVersion(QStringLiteral("1"));
    HostRegistry::instance().recomputeApiMode();
    RequestOptions options;
    options.params = fields({{"token", "tok-secret"}, {"password", "pw-secret"}});
    const ReplyEnvelope envelope = send(QStringLiteral("/light/dispatch/v2?cmd=status"), options);

    EXPECT_EQ(envelope.errorCode(), "7400");
    EXPECT_TRUE(isConnectionError(envelope.raw()));
    // The whole envelope is written out, so a secret in any of its members would be found, not
    // just one in the message.
    const QByteArray all = compact(envelope.map());
    EXPECT_FALSE(all.contains("tok-secret")) << all.constData();
    EXPECT_FALSE(all.contains("pw-secret")) << all.constData();
}

TEST_F(HttpPipelineTest, AStalledRequestTimesOutAndTheFirstTimeoutMovesToTheFastestCustomTransportHost)
{
    fake::HttpScenario stall;
    stall.stall = true;
    service.setScenario("/api/v3/echo", stall);
    const QString tcpHost = qs(service.customTransportBaseUrl());
    auto &hosts = HostRegistry::instance();
    // The custom transport address is registered as known and given a status, which makes it a
    // candidate when the current host times out.
    hosts.addKnownHost(tcpHost);
    hosts.setHostStatus(tcpHost, {QDateTime::currentDateTime(), 12, 1, QStringLiteral("zpq")});

    RequestOptions options;
    options.timeout = 300ms;
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);
    // Frees the request the service is still holding; the client has already given up on it.
    service.releaseStalls();

    EXPECT_EQ(envelope.errorCode(), "9408");
    EXPECT_TRUE(hosts.timeoutSeen());
    // The test never calls setBaseUrl after SetUp, so the move was made by the request that timed
    // out.
    EXPECT_EQ(hosts.baseUrl(), tcpHost);
    // The next request goes over the custom transport to that host.
    service.clearScenarios();
    // No host is named here: the request follows the registry's new base, and the transport
    // changes with it.
    ASSERT_FALSE(send(QStringLiteral("/api/v3/echo")).isError());
    EXPECT_EQ(lastCall().transport, "ZPQ");
}

TEST_F(HttpPipelineTest, AnHttpErrorKeepsTheBodysMessage)
{
    fake::HttpScenario missing;
    missing.errorStatus = 404;
    // The body has no reason of its own, so the "Not Found" expected below has to come from the
    // status.
    missing.errorBody = R"({"message":"m","detail":"d"})";
    service.setScenario("/api/v3/echo", missing);
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    ASSERT_TRUE(envelope.isError());
    // The member is a JSON number, whereas errorCode() gives the code as text, such as "401" or
    // "503".
    EXPECT_EQ(envelope.error().value("code"), QJsonValue(404));
    EXPECT_EQ(envelope.error().value("reason"), QJsonValue("Not Found"));
    EXPECT_EQ(envelope.error().value("message"), QJsonValue("m"));
    EXPECT_EQ(envelope.error().value("detail"), QJsonValue("d"));
    ASSERT_TRUE(envelope.rawResponse());
    // The raw body is kept byte for byte beside the parsed members.
    EXPECT_EQ(envelope.rawResponse()->body, R"({"message":"m","detail":"d"})");
}

TEST_F(HttpPipelineTest, AnErrorMemberMakesEvenA200AFailure)
{
    fake::HttpScenario refusal;
    refusal.rawBody = R"({"error":{"message":"no"},"extra":1})";
    service.setScenario("/api/v3/echo", refusal);
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    ASSERT_TRUE(envelope.isError());
    EXPECT_EQ(envelope.error().value("message"), QJsonValue("no"));
    // Members next to "error" stay at the top level of the map and are not moved into the error.
    EXPECT_EQ(envelope.map().value("extra"), QJsonValue(1));
    EXPECT_EQ(envelope.rawResponse()->status, 200);
}

struct BodyCase {
    const char *name;
    std::string body;
    // Runs only on an envelope that is not an error, since the test asserts that first.
    std::function<void(const ReplyEnvelope &)> check;
};

class ReplyBodiesOverHttp : public PipelineTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ReplyBodiesOverHttp, BecomeEnvelopes)
{
    fake::HttpScenario scenario;
    scenario.rawBody = GetParam().body;
    service.setScenario("/api/v3/echo", scenario);
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    ASSERT_FALSE(envelope.isError()) << GetParam().name;
    GetParam().check(envelope);
}

// Builds a JSON object of exactly `length` bytes. The head takes 22 and the closing quote and
// brace 2, so a length of 65,537 leaves 65,513 for the padding. A length under 24 would wrap the
// unsigned subtraction.
std::string objectOfLength(size_t length)
{
    const std::string head = "{\"items\":[1,2],\"pad\":\"";
    return head + std::string(length - head.size() - 2, 'x') + "\"}";
}

// The cases sit on both sides of 65,536 bytes. Above it an object is still parsed, while the list
// of 70,000 digits and two brackets comes back as a string of 70,002 characters. An empty body
// counts as an empty object, not as an error.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyBodiesOverHttp,
    ::testing::Values(
        BodyCase{"empty", "", [](const ReplyEnvelope &e) { EXPECT_EQ(e.data(), QJsonValue(QJsonObject())); }},
        BodyCase{"exactly 65,536", objectOfLength(65'536),
                 [](const ReplyEnvelope &e) { EXPECT_EQ(e.data().toObject().value("items").toArray().size(), 2); }},
        BodyCase{"65,537 beginning with {", objectOfLength(65'537),
                 [](const ReplyEnvelope &e) { EXPECT_EQ(e.data().toObject().value("pad").toString().size(), 65'537 - 24); }},
        BodyCase{"long list stays text", "[" + std::string(70'000, '1') + "]",
                 [](const ReplyEnvelope &e) { EXPECT_EQ(e.data().toString().size(), 70'002); }},
        BodyCase{"with data and marks", R"({"data":{"a":1},"last_modified":{"faq":1}})",
                 [](const ReplyEnvelope &e) {
                     // A "data" member is unwrapped and its sibling stays in the map. The bodies
                     // above have no such member, and there data() is the whole object.
                     EXPECT_EQ(e.data(), QJsonValue(QJsonObject{{"a", 1}}));
                     EXPECT_TRUE(e.map().contains("last_modified"));
                 }}), testsupport::ByName{});

TEST_F(HttpPipelineTest, AReplyForAnUnknownBaseIsNeverSent)
{
    auto &hosts = HostRegistry::instance();
    // Replaces the list, so the service set up by the fixture is still the base URL but no longer
    // a known host.
    hosts.setKnownHosts({QStringLiteral("https://elsewhere.test")});
    RequestOptions options;
    options.params = fields({{"token", "t"}});
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);
    EXPECT_EQ(envelope.errorCode(), "9500");
    EXPECT_EQ(envelope.error().value("reason").toString(), "Host changed");
    // The check comes before any sending: the service saw no call, so the token never left the
    // client.
    EXPECT_EQ(service.calls().size(), 0u);

    // An absolute request (a probe of a host being discovered) is never held back.
    EXPECT_NO_THROW(runTask(client->pingHost(qs(service.baseUrl()))));
}

TEST_F(HttpPipelineTest, PingAnswersTheHealthReplyOrRaises)
{
    const QJsonObject health = runTask(client->pingHost(qs(service.baseUrl())));
    EXPECT_EQ(health.value("mark"), QJsonValue("fake"));
    EXPECT_EQ(lastCall().rejection, "");

    fake::HttpScenario failing;
    // The HTTP status is fine here; it is the "fail" in the body that makes ping raise, with the
    // reason as the exception's message.
    failing.rawBody = R"({"ok":"fail","reason":"x"})";
    service.setScenario("/api/v3/ping", failing);
    try {
        runTask(client->pingHost(qs(service.baseUrl())));
        // FAIL also leaves the test function, so the legacy part below is skipped if nothing was
        // raised.
        FAIL() << "no exception";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message(), "x");
    }

    // There is no recomputeApiMode here, unlike in the legacy tests above: ping is expected to
    // follow the version setting directly.
    RemoteConfig::instance().setApiVersion(QStringLiteral("1"));
    service.clearScenarios();
    EXPECT_NO_THROW(runTask(client->pingHost(qs(service.baseUrl()))));
    EXPECT_EQ(lastCall().endpoint, "/light/link");
    EXPECT_EQ(lastCall().transport, "GET");
}

TEST_F(HttpPipelineTest, AnEmptyBaseGivesAnErrorEnvelope)
{
    // Drops the base that SetUp made current, so the relative path has no host to go to. The
    // caller gets an envelope, not an exception.
    HostRegistry::instance().reset();
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    EXPECT_EQ(envelope.errorCode(), "9500");
}

TEST_F(HttpPipelineTest, AnUnparsableUrlGivesTheMalformedRequestEnvelope)
{
    // useBase also makes this address a known host, so the request passes the host check and fails
    // on the port, which is not a number.
    useBase(QStringLiteral("http://127.0.0.1:notaport"));
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    ASSERT_TRUE(envelope.isError());
    // This envelope has a different shape from the others: the code is a text under "error_code",
    // and there is no "code" member at all.
    EXPECT_EQ(envelope.error().value("error_code"), QJsonValue("error_9500"));
    EXPECT_FALSE(envelope.error().contains("code"));
}

TEST_F(HttpPipelineTest, AValueWithoutJsonFormReachesTheCaller)
{
    RequestOptions options;
    // JSON has no way to write NaN, so the body can't be built.
    options.params = fields({{"bad", QVariant(std::nan(""))}});
    // Unlike network and host failures, which come back as envelopes, this one travels through the
    // task to the caller as an exception.
    EXPECT_THROW(send(QStringLiteral("/api/v3/echo"), options), JsonWriteError);
}

// A stand-in HTTP proxy: records the request line and answers a fixed reply.
class RecordingProxy {
public:
    RecordingProxy()
    {
        // Port 0 lets the system pick a free one, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        // The handlers run on the test's own thread, so the proxy answers only while the event
        // loop turns, as it does during runTask.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket is also the context object, so the handler is dropped together with it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request may arrive in several pieces; they are collected until the blank
                // line that ends the headers, and nothing is answered before that.
                m_received += socket->readAll();
                if (!m_received.contains("\r\n\r\n"))
                    return;
                // Content-Length must match the body: {"via":true} is 12 bytes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                              "Connection: close\r\n\r\n{\"via\":true}");
                // Qt sends what is still waiting to be written before it closes the connection.
                socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray requestLine() const { return m_received.left(m_received.indexOf("\r\n")); }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

TEST_F(HttpPipelineTest, TheProxyDirectiveRoutesTheRequestThroughTheProxy)
{
    RecordingProxy proxy;
    GetOptions options;
    options.absoluteUrl = true;
    options.addCommon = false;
    options.sign = false;
    // With no retries, a failure shows at once and the proxy's buffer holds a single request.
    options.retries = 0;
    const QString directive = QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port());
    // The directive is chosen per URL. The lambda holds its own copy of the string, so it does not
    // depend on the local variable.
    options.proxyChoice = [directive](const QUrl &) { return directive; };
    // Names under .test are reserved and don't resolve in public DNS, so a reply to this URL has
    // to come through the proxy.
    const ReplyEnvelope envelope =
        runTask(client->sendGetRequest(QStringLiteral("http://through-tunnel.test/generate_204"), options));
    ASSERT_FALSE(envelope.isError()) << compact(envelope.map()).constData();
    EXPECT_EQ(envelope.data(), QJsonValue(QJsonObject{{"via", true}}));
    // A proxy is given the full URL in the request line, where a server contacted directly would
    // see just the path.
    EXPECT_EQ(proxy.requestLine(), "GET http://through-tunnel.test/generate_204 HTTP/1.1");
}

struct RedirectCase {
    const char *name;
    bool toAnotherHost;
    // Also decides the kind of request: an unsigned GET to a full URL, or a signed request to a
    // relative path with a token.
    bool absoluteWithoutFields;  // a probe or a public page: it carries nothing of the host's or the caller's
    bool followed;
};

class Redirects : public PipelineTest, public ::testing::WithParamInterface<RedirectCase> {
protected:
    static fake::FakeEndpoint landing()
    {
        return {"/api/v3/land", "", false, false,
                [](const fake::FakeCall &) { return fake::FakeReply{200, fake::Json::object({{"status", fake::Json::string("ok")}})}; }};
    }
};

// The fields a request carries (a token here) reach only the host it was sent to: a redirect is followed
// within that host's own origin, and elsewhere only by a request that carries none.
TEST_P(Redirects, TakeFieldsNowhereButTheirOwnOrigin)
{
    fake::FakeService other;
    // Both services offer the landing page, so a redirect followed by mistake is counted as a call
    // there.
    other.addEndpoint(landing());
    // One request per connection: stopping never waits for an idle keep-alive connection to expire.
    other.server().set_keep_alive_max_count(1);
    ASSERT_GT(other.start(), 0);
    service.addEndpoint({"/api/v3/jump", "", false, false, [](const fake::FakeCall &) { return fake::FakeReply{}; }});
    service.addEndpoint(landing());
    fake::HttpScenario jump;
    // A 307 keeps the method and the body, so following it for a POST would send the same fields
    // again to the new address.
    jump.errorStatus = 307;
    // Both services run on this machine, so the port is what makes the other one a different
    // origin.
    jump.location = (GetParam().toAnotherHost ? other.baseUrl() : service.baseUrl()) + "/api/v3/land";
    service.setScenario("/api/v3/jump", jump);

    RequestOptions options;
    QString path = QStringLiteral("/api/v3/jump");
    if (GetParam().absoluteWithoutFields) {
        options.absoluteUrl = true;
        options.addCommon = false;
        options.sign = false;
        // As a public page is fetched.
        options.mode = QStringLiteral("get");
        // With absoluteUrl set the path has to be a full URL, so the service's address is put in
        // front.
        path = qs(service.baseUrl()) + path;
    } else {
        options.params = fields({{"token", "secret-token"}});
    }
    const ReplyEnvelope envelope = send(path, options);

    const fake::FakeService &target = GetParam().toAnotherHost ? other : service;
    EXPECT_EQ(envelope.isError(), !GetParam().followed) << GetParam().name << compact(envelope.map()).constData();
    // The call count shows whether the redirect really reached its target; an error envelope alone
    // would not prove that nothing was sent.
    EXPECT_EQ(target.callCount("/api/v3/land"), GetParam().followed ? 1u : 0u) << GetParam().name;
    if (!GetParam().followed) {
        // A redirect that is not followed is reported with the same code as a refused connection.
        EXPECT_EQ(envelope.errorCode(), "7400") << GetParam().name;
        EXPECT_FALSE(envelope.error().value("reason").toString().contains("secret-token"));
    }
    other.stop();
}

// The first and third cases go to the same other host, and only the one that carries no fields is
// followed. The second shows that fields alone don't stop a redirect within the origin.
INSTANTIATE_TEST_SUITE_P(
    Origins, Redirects,
    ::testing::Values(RedirectCase{"fields to another host", true, false, false},
                      RedirectCase{"fields within their own origin", false, false, true},
                      RedirectCase{"nothing carried, to another host", true, true, true}), testsupport::ByName{});

}  // namespace
