/*
 * Checks the way of a log record from configuration to the wire. The fixture puts a secure store
 * and an agent into the service locator, writes the endpoint into a temporary settings file, and
 * feeds values through the remote configuration, from which the event switches and the token are
 * taken. The posting tests then send a record and read what a local HTTP server received. Locator,
 * settings and configuration are shared by the whole process, so the endpoint and token must be
 * set before a record is sent, and the fixture clears the settings and configuration afterwards.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/logs/log_shipping_agent.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/case_names.h"

using namespace mirrow;

namespace {

// Accepts HTTP requests on 127.0.0.1 and answers each with 202; keeps what arrived.
class RecordingHttpServer {
public:
    struct Request {
        QByteArray requestLine;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };

    RecordingHttpServer()
    {
        // Port 0 lets the system pick a free port, which the tests read back through port() to
        // build the endpoint.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A request can arrive in pieces over several readyRead signals. The buffer
                // collects them for this one connection and is freed with the lambda that holds
                // it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // Until the headers and the whole body are in, parse gives nothing and the
                    // next readyRead tries again with the longer buffer.
                    if (auto request = parse(*buffer)) {
                        requests.append(*request);
                        // The zero length and the close header tell the client that the answer is
                        // complete and the connection will not be reused, so the buffer never has
                        // to be cut for a second request.
                        socket->write("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
                // The socket itself emits this signal, so it is deleted later from the event loop
                // and not inside its own call.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<Request> requests;

private:
    // Works on all bytes received so far and keeps no state, so calling it again with more data is
    // harmless. It returns nullopt while the blank line or part of the body has yet to come.
    static std::optional<Request> parse(const QByteArray &data)
    {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Request request;
        // Splitting at the line feed leaves a carriage return on the lines, which the trimming
        // below removes.
        const QList<QByteArray> lines = data.left(end).split('\n');
        request.requestLine = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A request without this header reads as length 0 and is complete at the blank line.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // The 4 is the blank-line separator. With the separator at offset 100 and a length of 20,
        // the request is complete from 124 bytes on.
        if (data.size() - end - 4 < length)
            return std::nullopt;
        request.body = data.mid(end + 4, length);
        return request;
    }

    QTcpServer m_server;
};

// Builds a fresh agent and platform for each test and undoes the process-wide settings afterwards.
class LogShippingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &locator = app::ServiceLocator::instance();
        // The locator outlives a single test, so later tests must be allowed to register their own
        // store and agent over the earlier ones.
        locator.setAllowReassignment(true);
        locator.registerSingleton(std::make_shared<app::SecureStore>(QStringLiteral("vesk_app_config_service")));
        locator.registerSingleton(agent);
    }
    void TearDown() override
    {
        app::RemoteConfig::instance().reset();
        // The variable has to go before the reload, or the settings would be read from this test's
        // temporary file again.
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }

    // Writes the endpoint as the one logShipping setting and makes the program read it. The flush
    // comes before the reload, since unflushed text would not be in the file yet.
    void useEndpoint(const QString &endpoint)
    {
        ASSERT_TRUE(settings.open());
        settings.write(QStringLiteral("[logShipping]\nendpoint=\"%1\"\n").arg(endpoint).toUtf8());
        settings.flush();
        qputenv("MIRROW_SETTINGS", settings.fileName().toUtf8());
        app::DeploymentSettings::reload();
    }
    // Runs the applying task to its end, so switches and token are in effect when this returns.
    void configure(app::RemoteConfig::Values values)
    {
        app::RemoteConfig::instance().replace(std::move(values));
        test::runTask(app::applyLogShippingConfig());
    }

    // Declared before the agent, so it is built first and destroyed last.
    test::FakePlatform platform;
    std::shared_ptr<app::LogShippingAgent> agent = std::make_shared<app::LogShippingAgent>();
    QTemporaryFile settings;
};

TEST_F(LogShippingTest, MapAttributesMergeAndOtherValuesReplace)
{
    app::mergeLogAttributes({{"ip_metadata", QVariantMap{{"a", 1}}}, {"lang_code", "en"}});
    app::mergeLogAttributes({{"ip_metadata", QVariantMap{{"b", 2}, {"a", 3}}}});
    EXPECT_EQ(app::logAttributes().value("ip_metadata"), (QVariantMap{{"a", 3}, {"b", 2}}));
    // An invalid value is not a map, so it replaces the merged map instead of joining it. The key
    // stays, holding an invalid value.
    app::mergeLogAttributes({{"ip_metadata", QVariant()}, {"lang_code", "zh_hans"}});
    EXPECT_TRUE(app::logAttributes().contains("ip_metadata"));
    EXPECT_FALSE(app::logAttributes().value("ip_metadata").isValid());
    EXPECT_EQ(app::logAttributes().value("lang_code"), "zh_hans");
}

TEST_F(LogShippingTest, SwitchesComeFromTheConfiguration)
{
    EXPECT_TRUE(app::isLogEventOn("api_error")) << "every kind is on before any configuration";
    // The number 0 switches a kind off and the text "1" leaves one on. The kind that is not named
    // here, vpn_connect_fail, stays on.
    configure({{"new_relic_log_events", QString(R"({"api_error":0,"node_error_single":"1"})")}});
    EXPECT_FALSE(app::isLogEventOn("api_error"));
    EXPECT_TRUE(app::isLogEventOn("node_error_single"));
    EXPECT_TRUE(app::isLogEventOn("vpn_connect_fail"));

    configure({{"new_relic_log_events", QString(R"({"api_error":"off"})")}});
    EXPECT_FALSE(app::isLogEventOn("api_error"));
    configure({{"new_relic_log_events", QString("not json")}});
    EXPECT_FALSE(app::isLogEventOn("api_error")) << "a value that is not JSON leaves the switches";
    configure({{"new_relic_log_events", QString("[1]")}});
    EXPECT_FALSE(app::isLogEventOn("api_error")) << "nor does one that is not an object";
}

TEST_F(LogShippingTest, TheSameTokenTextIsStoredOnce)
{
    const QString tokens = R"({"macosToken":"mac-key","iosToken":"other"})";
    configure({{"new_relic_token", tokens}});
    // The count after the first apply is the baseline. Applying the same text again must not raise
    // it.
    const int writes = platform.secureStorage->writes;
    EXPECT_GE(writes, 1);
    EXPECT_EQ(test::runTask(app::secureRead("newRelicToken")), tokens);
    configure({{"new_relic_token", tokens}});
    EXPECT_EQ(platform.secureStorage->writes, writes);
    // The store keeps the whole JSON text, and the macOS entry is picked out when the token is
    // read.
    EXPECT_EQ(test::runTask(app::readLogShippingToken()), "mac-key");

    configure({{"new_relic_token", QString("not json")}});
    EXPECT_EQ(test::runTask(app::secureRead("newRelicToken")), QString("not json")) << "stored even when not JSON";
}

TEST_F(LogShippingTest, RecordsArePostedWithAttributesAndTheTokenInAHeader)
{
    RecordingHttpServer server;
    useEndpoint(QStringLiteral("http://127.0.0.1:%1/log").arg(server.port()));
    configure({{"new_relic_token", QString(R"({"macosToken":"mac-key"})")}});
    // The attribute carries the same token text as the record's url, so the search of the body
    // below covers the nested attributes too.
    app::mergeLogAttributes({{"lang_code", "en"}, {"chosen_domain", "https://api.example.test/?token=abc"}});

    test::runTask(app::sendRemoteLog({{"message", "Single Domain Failed: h1"},
                                      {"url", "https://api.example.test/api/v3/user/get?token=abc&password=pw"}}));
    // The server runs in this thread's event loop, so the request is received while spinning. The
    // assertion also protects the call to first(), which needs a non-empty list.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests.isEmpty(); }));

    const auto request = server.requests.first();
    EXPECT_EQ(request.requestLine, "POST /log HTTP/1.1");
    EXPECT_EQ(request.headers.value("api-key"), "mac-key");
    EXPECT_TRUE(request.headers.value("content-type").startsWith("application/json"));
    EXPECT_FALSE(request.body.contains("abc"));
    EXPECT_FALSE(request.body.contains("pw"));
    EXPECT_FALSE(request.body.contains("mac-key")) << "the token is not part of the record";
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("message").toString(), "Single Domain Failed: h1");
    // The whole query is replaced, not just the values known to be sensitive, while host and path
    // stay readable.
    EXPECT_EQ(body.value("url").toString(), "https://api.example.test/api/v3/user/get?[redacted]");
    EXPECT_EQ(body.value("attributes").toObject().value("lang_code").toString(), "en");
    EXPECT_GT(body.value("timestamp").toDouble(), 0);
}

TEST_F(LogShippingTest, StoredTokenIsUsedAfterARestart)
{
    RecordingHttpServer server;
    useEndpoint(QStringLiteral("http://localhost:%1/log").arg(server.port()));
    // The token goes straight into the store without any configuration, so startLogShipping has to
    // find it there.
    test::runTask(app::secureWrite("newRelicToken", QString(R"({"macosToken":"kept"})")));
    test::runTask(app::startLogShipping());
    test::runTask(app::sendRemoteLog({{"message", "m"}}));
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(server.requests.first().headers.value("api-key"), "kept");
}

TEST_F(LogShippingTest, NothingIsSentWithoutAToken)
{
    RecordingHttpServer server;
    useEndpoint(QStringLiteral("http://127.0.0.1:%1/log").arg(server.port()));
    test::runTask(app::startLogShipping());
    test::runTask(app::sendRemoteLog({{"message", "no token yet"}}));
    // An absence cannot be waited for. The condition never holds, so the loop runs for the full
    // 300 ms and gives a wrongly sent request time to arrive.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(server.requests.isEmpty());
}

// An empty expected text means that the setting gives no usable endpoint.
struct EndpointCase {
    const char *setting;
    const char *expected;
};

class LogShippingEndpointTest : public LogShippingTest, public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(LogShippingEndpointTest, TheTokenGoesOnlyOverTlsOrToThisMachine)
{
    useEndpoint(GetParam().setting);
    EXPECT_EQ(app::logShippingEndpoint().toString(), GetParam().expected) << GetParam().setting;
}

INSTANTIATE_TEST_SUITE_P(Table, LogShippingEndpointTest,
                         ::testing::Values(EndpointCase{"https://logs.example.test/v1", "https://logs.example.test/v1"},
                                           EndpointCase{"http://127.0.0.1:8080/log", "http://127.0.0.1:8080/log"},
                                           EndpointCase{"http://localhost/log", "http://localhost/log"},
                                           EndpointCase{"http://logs.example.test/v1", ""},
                                           EndpointCase{"http://192.0.2.1/log", ""},
                                           EndpointCase{"ftp://127.0.0.1/log", ""}, EndpointCase{"", ""}),
    testsupport::namedBy(&EndpointCase::setting));

TEST_F(LogShippingTest, SendingNeverFailsWithoutTheAgent)
{
    // Removes the store and the agent that SetUp registered, so the calls below find neither and
    // must still finish, with an empty token.
    app::ServiceLocator::instance().reset();
    EXPECT_NO_THROW(test::runTask(app::sendRemoteLog({{"message", "m"}})));
    EXPECT_NO_THROW(test::runTask(app::applyLogShippingConfig()));
    EXPECT_EQ(test::runTask(app::readLogShippingToken()), "");
}

}  // namespace
