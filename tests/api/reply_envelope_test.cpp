// What replies and failures become: envelopes, error codes, scrubbed texts and the one-time host switch.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/hosts/host_registry.h"
#include "api/transport_errors.h"
#include "api/zpq/zpq_exception.h"
#include "support/fake_platform.h"
#include "support/case_names.h"

using namespace mirrow::app;

namespace {

// Feeds hand-made replies and exceptions to the client's mapping functions, with no server
// involved, and checks the envelopes and error reports they give. finishReply handles what
// arrived, while mapTransportError handles what was thrown and may also change the base address in
// the host registry. describeTransportError and isConnectionError are checked on their own through
// a table of failures. The remaining tests cover the life of a large reply shared between
// envelopes and the texts of the two exception types.
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The host registry is one object for the whole process, so it is reset on both sides of a test;
// otherwise a switched host or a time-out already seen would leak into the next one. The platform
// is declared before the client, so it exists when the client is built and is destroyed after it.
class ReplyEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override { HostRegistry::instance().reset(); }
    void TearDown() override { HostRegistry::instance().reset(); }

    static HttpReplyInfo http(int status, const char *phrase = "OK")
    {
        HttpReplyInfo info;
        info.status = status;
        info.reasonPhrase = QString::fromLatin1(phrase);
        return info;
    }

    mirrow::test::FakePlatform platform;
    ApiClient client;
};

TEST_F(ReplyEnvelopeTest, SuccessShapes)
{
    // A map without "data" is wrapped whole, while one that already has "data" is kept as it is,
    // with "last_modified" beside it. A reply with no body gives an empty object under "data", not
    // null.
    EXPECT_EQ(compact(client.finishReply(QJsonObject{{"status", "ok"}}, http(200)).map()),
              R"({"data":{"status":"ok"}})");
    const QJsonObject withData{{"data", 1}, {"last_modified", QJsonObject{{"faq", 5}}}};
    EXPECT_EQ(client.finishReply(withData, http(200)).map(), withData);
    EXPECT_EQ(compact(client.finishReply(std::nullopt, http(200)).map()), R"({"data":{}})");
    // The custom transport has no HTTP reply; its object sits inside "data" and is not interpreted.
    const QJsonObject custom{{"data", QJsonObject{{"error", "x"}}}};
    const ReplyEnvelope fromCustom = client.finishReply(custom, std::nullopt);
    EXPECT_FALSE(fromCustom.isError());
    EXPECT_FALSE(fromCustom.rawResponse());
}

TEST_F(ReplyEnvelopeTest, FailureShapes)
{
    // An "error" key makes a failure even with status 200. The other fields of the reply, here
    // "x", stay in the map.
    const ReplyEnvelope serviceError = client.finishReply(QJsonObject{{"error", "no"}, {"x", 1}}, http(200));
    EXPECT_TRUE(serviceError.isError());
    EXPECT_EQ(serviceError.map().value("x"), QJsonValue(1));
    ASSERT_TRUE(serviceError.rawResponse());
    EXPECT_EQ(serviceError.rawResponse()->status, 200);

    // Without an "error" key the status decides. The error object is then built from the status,
    // the reason phrase and the body's message. Its "code" is the number 404, while errorCode()
    // gives the text "404".
    const ReplyEnvelope notFound = client.finishReply(QJsonObject{{"message", "m"}}, http(404, "Not Found"));
    EXPECT_EQ(notFound.error().value("code"), QJsonValue(404));
    EXPECT_EQ(notFound.error().value("reason"), QJsonValue("Not Found"));
    EXPECT_EQ(notFound.error().value("message"), QJsonValue("m"));
    EXPECT_EQ(notFound.errorCode(), "404");

    // With neither a phrase nor a body, both texts are filled in, so a caller can always show a
    // message for this failure.
    const ReplyEnvelope noPhrase = client.finishReply(std::nullopt, http(502, ""));
    EXPECT_EQ(noPhrase.error().value("reason"), QJsonValue("Unknown error"));
    EXPECT_TRUE(noPhrase.error().value("message").isString());
}

struct CodeCase {
    const char *name;
    // A factory and not a finished exception, so each call makes a fresh one when the test runs.
    std::function<std::exception_ptr()> failure;
    const char *code;
    const char *type;
    bool connectionError;
};

class TransportCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(TransportCodes, ClassifyFailures)
{
    const QUrl url("https://api.test/api/v3/user/get");
    const TransportErrorReport report = describeTransportError(GetParam().failure(), url);
    EXPECT_EQ(report.code, GetParam().code) << GetParam().name;
    EXPECT_EQ(report.type, GetParam().type) << GetParam().name;
    // This flag does not follow from the time-out alone: a socket time-out (7408) is a connection
    // error, but a request time-out (9408) is not.
    EXPECT_EQ(isConnectionError(GetParam().failure()), GetParam().connectionError) << GetParam().name;
}

// E is named by the caller and the argument types are deduced. The lambda holds copies of the
// arguments, so it can run long after this call has returned.
template <typename E, typename... Args>
std::function<std::exception_ptr()> failureOf(Args... args)
{
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// A null code leaves the key out of the error object, which is how the table reaches the fallback
// 6000.
std::function<std::exception_ptr()> zpqFailure(const char *code)
{
    return [=] {
        QJsonObject error{{"message", "m"}};
        if (code)
            error.insert("code", code);
        return std::make_exception_ptr(ZPQException(error));
    };
}

// Both client errors have the same type, and only their text separates 7408 from 7400; the
// capitals in "TIMED OUT" show that case does not matter. A changed host and an unknown exception
// both end in the general code 9500.
INSTANTIATE_TEST_SUITE_P(
    Failures, TransportCodes,
    ::testing::Values(
        CodeCase{"refused", failureOf<HttpClientError>(QString("Connection refused"), QString("https://api.test/x")),
                 "7400", "ClientException", true},
        CodeCase{"socket time-out", failureOf<HttpClientError>(QString("Socket operation TIMED OUT"), QString("u")),
                 "7408", "ClientException", true},
        CodeCase{"request time-out", failureOf<RequestTimeoutError>(std::chrono::milliseconds(30'000)), "9408",
                 "TimeoutException", false},
        CodeCase{"tls", failureOf<TlsError>(QString("The certificate is self-signed")), "9502", "HandshakeException",
                 false},
        CodeCase{"custom transport", zpqFailure("6004"), "6004", "ZPQException", false},
        CodeCase{"custom transport connect", zpqFailure("6001"), "6001", "ZPQException", true},
        CodeCase{"custom transport without code", zpqFailure(nullptr), "6000", "ZPQException", false},
        CodeCase{"host changed", failureOf<HostChangedError>(), "9500", "Exception", false},
        CodeCase{"anything else", failureOf<std::logic_error>(std::string("bug")), "9500", "Exception", false}), testsupport::ByName{});

TEST_F(ReplyEnvelopeTest, FailureTextsNeverCarryTheQueryOrSecrets)
{
    const QString url = "https://api.test:8443/light/dispatch/v2?cmd=signin&name=u&password=hunter2&sign=abc123";
    const auto failure = std::make_exception_ptr(HttpClientError("Connection refused", url));
    const TransportErrorReport report = describeTransportError(failure, QUrl(url));
    EXPECT_EQ(report.reason, "Connection refused");
    EXPECT_EQ(report.type, "ClientException");
    EXPECT_EQ(report.hostText, "https://api.test:8443");
    EXPECT_EQ(report.urlText, "/light/dispatch/v2?cmd=signin");

    const ReplyEnvelope envelope = client.mapTransportError(failure, QUrl(url));
    // The whole map is searched as text, so a value that slips into any field is found.
    const QByteArray all = compact(envelope.map());
    EXPECT_FALSE(all.contains("hunter2")) << all.constData();
    EXPECT_FALSE(all.contains("abc123")) << all.constData();
    EXPECT_EQ(envelope.error().value("error_code"), QJsonValue("7400"));
    EXPECT_FALSE(envelope.rawResponse());
    // The envelope keeps the original failure, so it can still be classified after the mapping.
    EXPECT_TRUE(isConnectionError(envelope.raw()));
}

TEST_F(ReplyEnvelopeTest, OnlyReportedFailuresLoseTheirKindPrefix)
{
    const auto failure = std::make_exception_ptr(std::runtime_error("SocketException: OS Error"));
    // A programming fault keeps its text whole.
    EXPECT_EQ(describeTransportError(failure, QUrl("https://h.test/p")).reason, "SocketException: OS Error");
    // The text given to TlsError comes back unchanged as the reason, and the kind is reported
    // separately in the type.
    const auto reported = std::make_exception_ptr(TlsError("HandshakeException: bad"));
    const TransportErrorReport report = describeTransportError(reported, QUrl("https://h.test/p"));
    EXPECT_EQ(report.reason, "HandshakeException: bad");
    EXPECT_EQ(report.type, "HandshakeException");
}

TEST_F(ReplyEnvelopeTest, OnlyTheFirstTimeoutSwitchesToTheFastestCustomTransportHost)
{
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://a.test", "tcp://slow.test:637", "tcp://fast.test:637"});
    hosts.setBaseUrl("https://a.test");
    // Of the two zpq hosts the one with 20 wins over the one with 90. The http host has the lowest
    // figure, 5, but is not a candidate, as the switch goes only to a custom transport host.
    hosts.setHostStatus("tcp://slow.test:637", {QDateTime::currentDateTime(), 90, 1, "zpq"});
    hosts.setHostStatus("tcp://fast.test:637", {QDateTime::currentDateTime(), 20, 1, "zpq"});
    hosts.setHostStatus("https://a.test", {QDateTime::currentDateTime(), 5, 1, "http"});
    const auto timeout = std::make_exception_ptr(RequestTimeoutError(std::chrono::milliseconds(10)));

    // The switch is a side effect of the mapping. The reported error is still the time-out of the
    // request that failed.
    EXPECT_EQ(client.mapTransportError(timeout, QUrl("https://a.test/api/v3/x")).errorCode(), "9408");
    EXPECT_TRUE(hosts.timeoutSeen());
    EXPECT_EQ(hosts.baseUrl(), "tcp://fast.test:637");
    EXPECT_EQ(hosts.apiMode(), "zpq");

    // Setting the base address by hand does not clear the time-out already seen, so the second
    // time-out leaves the chosen host alone.
    hosts.setBaseUrl("https://a.test");
    EXPECT_EQ(client.mapTransportError(timeout, QUrl("https://a.test/api/v3/x")).errorCode(), "9408");
    EXPECT_EQ(hosts.baseUrl(), "https://a.test");
}

// A large reply is given back by a worker: every copy sees the whole map until the last one goes, and values
// read from it outlive the envelopes.
TEST_F(ReplyEnvelopeTest, LargeReplyStaysWholeUntilItsLastCopyGoes)
{
    QJsonArray nodes;
    for (int i = 0; i < 2000; ++i)
        nodes.append(QJsonObject{{"id", i}, {"name", QStringLiteral("node-%1").arg(i)}});
    // Held in an optional so that the test can destroy this envelope at a chosen point.
    std::optional<ReplyEnvelope> first = client.finishReply(QJsonObject{{"node_list", nodes}}, http(200));
    first->releaseOnWorkerWhenDone();
    // Asking twice must not give the map back twice.
    first->releaseOnWorkerWhenDone();
    ReplyEnvelope copy = *first;
    ReplyEnvelope moved = std::move(*first);
    // Destroys an envelope that was already moved from, while the copy and the moved one still
    // share the map.
    first.reset();
    EXPECT_EQ(copy.data().toObject().value("node_list").toArray().size(), 2000);
    // This value is taken out before the envelopes go and is read again only after the last of
    // them is gone.
    const QJsonValue kept = moved.data();
    ReplyEnvelope assigned;
    assigned = copy;
    { const ReplyEnvelope gone = std::move(copy); }
    EXPECT_EQ(assigned.data().toObject().value("node_list").toArray().size(), 2000);
    moved = ReplyEnvelope();
    assigned = ReplyEnvelope();
    // The release runs on the global pool. Waiting for it makes sure the map has been given back
    // before the kept value is read, so the check below does not depend on timing.
    QThreadPool::globalInstance()->waitForDone();
    const QJsonArray left = kept.toObject().value("node_list").toArray();
    ASSERT_EQ(left.size(), 2000);
    EXPECT_EQ(left.last().toObject().value("name"), QJsonValue("node-1999"));
}

TEST(ApiExceptionText, ReasonArrowMessage)
{
    // With both parts the text is "r -> m"; without a reason the arrow is left out as well.
    EXPECT_STREQ(initApiException(QJsonObject{{"reason", "r"}, {"message", "m"}}).what(), "ApiException: r -> m");
    EXPECT_STREQ(initApiException(QJsonObject{{"message", "m"}}).what(), "ApiException: m");
    // A missing message is replaced by a text of its own, so it is never empty here, and the
    // reason is still available.
    const ApiException withoutMessage = initApiException(QJsonObject{{"reason", "r"}});
    EXPECT_FALSE(withoutMessage.message().isEmpty());
    EXPECT_EQ(withoutMessage.reason(), QString("r"));
    EXPECT_FALSE(initApiException(std::nullopt).error());
}

TEST(ZpqExceptionText, MessageCodeAndType)
{
    const ZPQException failure(QJsonObject{{"message", "Connection timeout"}, {"code", "6004"}, {"type", "TimeoutException"}});
    EXPECT_STREQ(failure.what(), "ZPQException: Connection timeout");
    EXPECT_EQ(failure.code(), QString("6004"));
    EXPECT_EQ(failure.type(), QString("TimeoutException"));
    // The code alone is enough to build the exception; the message is then filled in.
    const ZPQException noMessage(QJsonObject{{"code", "6003"}});
    EXPECT_FALSE(noMessage.message().isEmpty());
}

}  // namespace
