// The STUN client over real UDP on 127.0.0.1: against the fake server's answers and against coturn.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "fake_stun_server.h"
#include "support/run_task.h"
#include "vpn/public_ip/stun_client.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::StunClient;
using app::StunResult;
using fake::StunAnswer;

// Short attempts keep the silent cases quick; the jitter source gives 0.
StunClient quickClient(int port)
{
    StunClient client(QStringLiteral("127.0.0.1"), static_cast<quint16>(port), [](quint32) { return 0u; });
    client.setBaseTimeout(150ms);
    return client;
}

class FakeStunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(server.start(), 0); }
    fake::FakeStunServer server;
};

TEST_F(FakeStunTest, XorMappedAnswerGivesTheAddressAndPort)
{
    server.setMappedAddress("198.51.100.23", 40001);
    StunClient client = quickClient(server.port());
    const std::optional<StunResult> result = runTask(client.query());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text(), "198.51.100.23");
    EXPECT_EQ(result->port, 40001);
    EXPECT_EQ(server.requests(), 1);
}

struct NoAnswerCase {
    const char *name;
    StunAnswer answer;
};

class StunIgnoredAnswerTest : public FakeStunTest, public ::testing::WithParamInterface<NoAnswerCase> {};

// Each of these ends by the time-outs of both attempts, with no address.
TEST_P(StunIgnoredAnswerTest, EndsWithoutAnAddressAfterTwoAttempts)
{
    server.setAnswer(GetParam().answer);
    StunClient client = quickClient(server.port());
    EXPECT_FALSE(runTask(client.query()).has_value());
    EXPECT_EQ(server.requests(), 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, StunIgnoredAnswerTest,
                         ::testing::Values(NoAnswerCase{"MappedAddressOnly", StunAnswer::MappedOnly},
                                           NoAnswerCase{"WrongTransactionId", StunAnswer::WrongTransaction},
                                           NoAnswerCase{"FromAnotherSourcePort", StunAnswer::ForeignSource},
                                           NoAnswerCase{"Silent", StunAnswer::Silent}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(StunTimeouts, DoubleUpToFiveSecondsPlusJitter)
{
    StunClient fixed(QStringLiteral("127.0.0.1"), 3478, [](quint32 bound) { return bound - 1; });
    EXPECT_EQ(fixed.stunTimeout(0), 700ms + 149ms);
    EXPECT_EQ(fixed.stunTimeout(1), 1400ms + 149ms);
    EXPECT_EQ(fixed.stunTimeout(4), 5000ms + 149ms);
    EXPECT_EQ(fixed.stunBackoff(0), 200ms + 199ms);
    EXPECT_EQ(fixed.stunBackoff(1), 400ms + 199ms);
}

TEST(StunResolution, AHostThatDoesNotResolveGivesNothing)
{
    StunClient client(QStringLiteral("stun.invalid"), 3478);
    EXPECT_FALSE(runTask(client.query(), 15s).has_value());
}

int freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// coturn, the STUN and TURN server Debian packages, on loopback only and as a plain STUN server over UDP: the
// port is free for UDP, and a TCP listener on the same number could meet another test's connection there
// (coturn then retries the bind and answers nothing).
class CoturnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString turnserver = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (turnserver.isEmpty())
            GTEST_SKIP() << "turnserver (Debian package coturn) is not installed";
        ASSERT_TRUE(folder.isValid());
        port = freeUdpPort();
        process.setProgram(turnserver);
        process.setArguments({QStringLiteral("-n"), QStringLiteral("--stun-only"), QStringLiteral("--no-cli"),
                              QStringLiteral("--no-tcp"), QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"),
                              QStringLiteral("--listening-ip=127.0.0.1"),
                              QStringLiteral("--listening-port=%1").arg(port),
                              QStringLiteral("--pidfile=%1").arg(folder.filePath(QStringLiteral("turn.pid"))),
                              QStringLiteral("--db=%1").arg(folder.filePath(QStringLiteral("turn.db"))),
                              QStringLiteral("--log-file=stdout"), QStringLiteral("--simple-log")});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10'000)) << process.errorString().toStdString();
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir folder;
    QProcess process;
    int port = 0;
};

TEST_F(CoturnTest, AnswersWithTheLoopbackAddressAndOurPort)
{
    // coturn needs a moment to open its socket; a query before that simply times out, so ask again.
    std::optional<StunResult> result;
    ASSERT_TRUE(spinUntil(
        [&] {
            StunClient client = quickClient(port);
            result = runTask(client.query());
            return result.has_value() || process.state() == QProcess::NotRunning;
        },
        30s))
        << process.readAll().toStdString();
    ASSERT_TRUE(result.has_value()) << process.readAll().toStdString();
    EXPECT_EQ(result->text(), "127.0.0.1");
    EXPECT_GT(result->port, 0);
}

}  // namespace
}  // namespace mirrow::test
