// Verifying a tunnel by fetching test URLs of the fake service: which URLs are tried, in which order, and
// what a pass that finds no answer does.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include "service_vpn_fixture.h"
#include "support/run_task.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

class VerificationTest : public ServiceVpnTest {
protected:
    // Switches on and waits for the pass that turnOn started to end.
    void connect(bool markVerified = false)
    {
        runTask(controller().turnOn(markVerified), 20s);
        ASSERT_TRUE(controller().tunneled());
        ASSERT_TRUE(spinUntil([&] { return controller().probesRunning() == 0; }, 40s));
    }
    QString url(const std::string &text) const { return qs(text); }
    int hits(const std::string &url) const { return probes.hitsOf(url.substr(url.find('/', 8))); }
};

TEST_F(VerificationTest, WithoutAProbeATunnelThatComesUpIsVerifiedAtOnce)
{
    const struct {
        const char *name;
        QStringList urls;
        const char *status;
    } cases[] = {
        {"no configuration", {}, nullptr},
        {"probe off", {"http://127.0.0.1:1/"}, "off"},
        {"no URLs", {}, "on"},
    };
    for (const auto &c : cases) {
        if (c.status)
            configureProbe(c.urls, QString::fromLatin1(c.status));
        else
            controller().applyInternetTestConfig();
        runTask(controller().turnOn(), 20s);
        EXPECT_EQ(controller().connected(), app::Verification::Verified) << c.name;
        runTask(controller().turnOff(), 20s);
    }
    EXPECT_TRUE(probes.hits().empty());
}

TEST_F(VerificationTest, URLsAreTriedInOrderASecondApartUntilOneAnswers)
{
    const std::string stall = probes.stallUrl("first");
    const std::string answer = probes.answerUrl("second");
    const std::string fail = probes.failUrl("third");
    configureProbe({url(stall), url(answer), url(fail)});
    runTask(controller().turnOn(), 20s);
    ASSERT_TRUE(spinUntil([&] { return controller().connected() == app::Verification::Verified; }, 20s));
    // The pass waits for every probe it started; the first one ends when its connection is let go.
    ASSERT_TRUE(spinUntil([&] { return probes.stalled() == 1; }, 10s));
    probes.releaseStalls();
    ASSERT_TRUE(spinUntil([&] { return controller().probesRunning() == 0; }, 20s))
        << probes.stalled() << " held";
    EXPECT_EQ(controller().connected(), app::Verification::Verified);
    EXPECT_GE(hits(stall), 1) << "the client may send again once its connection was cut";
    EXPECT_EQ(hits(answer), 1);
    EXPECT_EQ(hits(fail), 0) << "no URL is started once the connection is verified";
    const QVariantMap cached = controller().probeCache().value(controller().connectionKey());
    EXPECT_EQ(cached.value("host").toString(), url(answer));
    EXPECT_TRUE(cached.value("duration").canConvert<qlonglong>());
}

TEST_F(VerificationTest, AnErrorStatusIsAnAnswer)
{
    configureProbe({url(probes.statusUrl(500))});
    connect();
    EXPECT_EQ(controller().connected(), app::Verification::Verified);
}

TEST_F(VerificationTest, APassWithoutAnswerFollowsTheConfiguredAction)
{
    const QStringList urls{url(probes.failUrl("a")), url(probes.failUrl("b")), url(probes.failUrl("c"))};

    // Marked failed: the tunnel stays up and listeners hear of it.
    configureProbe(urls, "on", "mark");
    int notified = 0;
    QObject::connect(&controller(), &app::Listenable::changed, [&] { ++notified; });
    connect();
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Failed);
    EXPECT_GE(notified, 2) << "up, then failed";
    EXPECT_EQ(probes.hitsOf("/fail/c"), 1);
    runTask(controller().turnOff(), 20s);

    // Disconnect: the tunnel goes off once the last URL failed, never before the pass's three seconds.
    configureProbe(urls, "on", "disconnect");
    QElapsedTimer clock;
    clock.start();
    runTask(controller().turnOn(), 20s);
    ASSERT_TRUE(spinUntil([&] { return !controller().tunneled(); }, 40s));
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_EQ(probes.hitsOf("/fail/c"), 2);
    EXPECT_FALSE(controller().isConnected());
}

TEST_F(VerificationTest, TheCachedFastestURLKeepsAReconnectVerifiedWithoutTheOthers)
{
    const std::string fast = probes.answerUrl("fast");
    configureProbe({url(fast)});
    connect();
    ASSERT_EQ(controller().connected(), app::Verification::Verified);
    runTask(controller().turnOff(), 20s);

    // The cached URL now comes after one that never answers; a verified reconnect only re-checks it.
    const std::string stall = probes.stallUrl("slow");
    configureProbe({url(stall), url(fast)});
    connect(true);
    EXPECT_EQ(controller().connected(), app::Verification::Verified);
    EXPECT_EQ(hits(fast), 2);
    EXPECT_EQ(hits(stall), 0);
    runTask(controller().turnOff(), 20s);

    // A cached URL that is no longer configured is not tried: the full pass decides.
    const std::string other = probes.answerUrl("other");
    configureProbe({url(other)});
    connect(true);
    EXPECT_EQ(controller().connected(), app::Verification::Verified);
    EXPECT_EQ(hits(fast), 2);
    EXPECT_EQ(hits(other), 1);
}

TEST_F(VerificationTest, ASecondUnforcedPassWhileOneRunsEndsAtOnce)
{
    const std::string stall = probes.stallUrl("held");
    configureProbe({url(stall)});
    runTask(controller().turnOn(), 20s);
    ASSERT_TRUE(spinUntil([&] { return probes.stalled() == 1; }, 10s));
    EXPECT_EQ(controller().probesRunning(), 1);
    runTask(controller().verifyTunnelInternet(false));
    EXPECT_EQ(controller().probesRunning(), 1);
    EXPECT_EQ(probes.stalled(), 1);
}

}  // namespace
}  // namespace mirrow::test
