// Servers that answer without end: a reply past its size limit fails at once, one that trickles fails at
// its deadline, memory stays bounded and the caller is answered exactly once, over HTTP and the custom
// transport alike.
#include <QFile>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "api/transport_errors.h"
#include "header_flood_server.h"
#include "pipeline_fixture.h"
#include "support/case_names.h"

using namespace mirrow::app;
using namespace mirrow::test;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

// The resident memory of this process.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

constexpr qint64 kMiB = 1024 * 1024;

class HostileServerTest : public PipelineTest {
protected:
    // Sends once and counts the answers the caller gets, waiting a while after the first for any other.
    ReplyEnvelope sendCounted(const QString &path, RequestOptions options, int *answers)
    {
        std::optional<ReplyEnvelope> first;
        auto caller = [&, path, options]() -> QCoro::Task<> {
            ReplyEnvelope envelope = co_await client->sendRequest(path, options);
            ++*answers;
            if (!first)
                first = std::move(envelope);
        };
        auto running = caller();
        EXPECT_TRUE(spinUntil([&] { return first.has_value(); }, 30s));
        spinUntil([] { return false; }, 300ms);
        return first.value_or(ReplyEnvelope::success(QJsonObject()));
    }

    // True once the server's streams have all ended: the client closed every connection it stopped reading.
    bool streamsEnd() { return spinUntil([&] { return service.openStreams() == 0; }, 20s); }
};

struct FloodCase {
    const char *name;
    bool zpq;
    bool get;
    std::optional<qint64> limit;  // none: the default limit
    const char *code;
};

class Floods : public HostileServerTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Floods, ARepliesWithoutEndFailsAtItsSizeLimitWithBoundedMemory)
{
    const FloodCase &c = GetParam();
    if (c.zpq) {
        fake::ZpqScenario endless;
        endless.kind = fake::ZpqScenarioKind::Endless;
        service.setZpqScenario("/api/v3/echo", endless);
        useBase(qs(service.customTransportBaseUrl()));
    } else {
        fake::HttpScenario flood;
        flood.flood = true;
        service.setScenario("/api/v3/echo", flood);
    }
    RequestOptions options;
    options.timeout = 25s;  // far beyond what the limit takes to reach
    options.maxReplyBytes = c.limit;
    if (c.get)
        options.mode = QStringLiteral("get");
    const qint64 before = residentBytes();
    int answers = 0;
    const ReplyEnvelope envelope = sendCounted(QStringLiteral("/api/v3/echo"), options, &answers);

    EXPECT_EQ(answers, 1) << c.name;
    ASSERT_TRUE(envelope.isError()) << c.name;
    EXPECT_EQ(envelope.errorCode(), c.code) << c.name;
    EXPECT_TRUE(envelope.error().value("message").toString().contains("too large")) << c.name;
    const qint64 limit = c.limit.value_or(kDefaultReplyLimitBytes);
    EXPECT_LT(residentBytes() - before, limit + 64 * kMiB) << c.name;
    ASSERT_TRUE(streamsEnd()) << c.name;
    // What the server got out before the client let go is the limit and what the sockets buffer.
    EXPECT_LT(qint64(service.streamedBytes()), limit + 64 * kMiB) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Transports, Floods,
    ::testing::Values(FloodCase{"HTTP POST, default limit", false, false, std::nullopt, "9413"},
                      FloodCase{"HTTP POST, 256 KiB", false, false, 256 * 1024, "9413"},
                      FloodCase{"HTTP GET, default limit", false, true, std::nullopt, "9413"},
                      FloodCase{"HTTP GET, 256 KiB", false, true, 256 * 1024, "9413"},
                      FloodCase{"custom transport, default limit", true, false, std::nullopt, "6009"},
                      FloodCase{"custom transport, 256 KiB", true, false, 256 * 1024, "6009"}),
    testsupport::ByName{});

TEST_F(HostileServerTest, ABodyThatTricklesWithoutEndFailsAtTheDeadline)
{
    fake::HttpScenario trickle;
    trickle.trickle = 20ms;
    service.setScenario("/api/v3/echo", trickle);
    RequestOptions options;
    options.timeout = 700ms;
    int answers = 0;
    const ReplyEnvelope envelope = sendCounted(QStringLiteral("/api/v3/echo"), options, &answers);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(envelope.errorCode(), "9408");
    EXPECT_TRUE(streamsEnd());
    EXPECT_GT(service.streamedBytes(), 0u);
}

TEST_F(HostileServerTest, ADeclaredLengthPastTheLimitFailsBeforeTheBodyIsRead)
{
    fake::HttpScenario large;
    large.rawBody = "{\"padding\":\"" + std::string(2 * kMiB, 'x') + "\"}";
    service.setScenario("/api/v3/echo", large);
    RequestOptions options;
    options.maxReplyBytes = kMiB;
    EXPECT_EQ(send(QStringLiteral("/api/v3/echo"), options).errorCode(), "9413");
    // Within the limit the same body is a reply.
    options.maxReplyBytes = 4 * kMiB;
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);
    ASSERT_FALSE(envelope.isError());
    EXPECT_EQ(envelope.data().toObject().value("padding").toString().size(), 2 * kMiB);
}

TEST_F(HostileServerTest, ADownloadStreamsToItsSinkUnderItsOwnLimit)
{
    const std::string body(3 * kMiB, 'p');
    fake::HttpScenario download;
    download.rawBody = body;
    download.contentType = "application/octet-stream";
    service.setScenario("/api/v3/echo", download);
    qint64 sunk = 0;
    GetOptions options;
    options.maxReplyBytes = 4 * kMiB;
    options.bodySink = [&sunk](const QByteArray &piece) {
        sunk += piece.size();
        return true;
    };
    const ReplyEnvelope envelope = runTask(client->sendGetRequest(QStringLiteral("/api/v3/echo"), options), 20s);
    EXPECT_FALSE(envelope.isError());
    EXPECT_EQ(sunk, qint64(body.size()));

    // A sink that cannot store a piece fails the download.
    options.bodySink = [](const QByteArray &) { return false; };
    EXPECT_TRUE(runTask(client->sendGetRequest(QStringLiteral("/api/v3/echo"), options), 20s).isError());

    // A flood past a download's own limit fails like any other reply.
    fake::HttpScenario flood;
    flood.flood = true;
    service.setScenario("/api/v3/echo", flood);
    options.bodySink = [](const QByteArray &) { return true; };
    EXPECT_EQ(runTask(client->sendGetRequest(QStringLiteral("/api/v3/echo"), options), 20s).errorCode(), "9413");
}

TEST_F(HostileServerTest, HeadersWithoutEndFailAtTheDeadlineAndTheNextRequestIsServed)
{
    HeaderFloodServer flood;
    ASSERT_GT(flood.port(), 0);
    for (const char *mode : {"post", "get"}) {
        SCOPED_TRACE(mode);
        useBase(flood.baseUrl());
        RequestOptions options;
        options.timeout = 1500ms;
        options.mode = QString::fromLatin1(mode);
        int answers = 0;
        QElapsedTimer clock;
        clock.start();
        const ReplyEnvelope envelope = sendCounted(QStringLiteral("/api/v3/echo"), options, &answers);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(envelope.errorCode(), "9408");
        // Answered at its deadline, not when the flood ends.
        EXPECT_LT(clock.elapsed(), 1500 + 1000);

        useBase(qs(service.baseUrl()));
        RequestOptions next;
        next.timeout = 5s;
        const ReplyEnvelope served = send(QStringLiteral("/api/v3/echo"), next);
        EXPECT_FALSE(served.isError()) << served.errorCode().toStdString();
    }
}

}  // namespace
