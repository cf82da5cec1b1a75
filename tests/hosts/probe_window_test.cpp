// Discovery over long host lists: the probes of a group run a bounded number at a time, and the one healthy
// host among many dead ones is found wherever it stands in the list.
#include <QTimer>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/hosts/host_discovery.h"
#include "api/hosts/host_probe.h"
#include "hosts_fixture.h"

namespace mirrow::test {
namespace {

using app::HostRegistry;
using namespace std::chrono_literals;

// Ports of 127.0.0.1 that refuse connections at once: each is bound and never listened on, and stays bound
// while the test runs, so no other program on the machine can take it and answer.
class RefusedHosts {
public:
    explicit RefusedHosts(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0)
                continue;
            m_sockets.push_back(fd);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
                m_hosts.append(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));
        }
    }
    ~RefusedHosts()
    {
        for (const int fd : m_sockets)
            ::close(fd);
    }
    RefusedHosts(const RefusedHosts &) = delete;
    RefusedHosts &operator=(const RefusedHosts &) = delete;
    const QStringList &hosts() const { return m_hosts; }

private:
    std::vector<int> m_sockets;
    QStringList m_hosts;
};

// The most probes the registry showed started and not yet answered, looked at on every turn of the event
// loop while the probes run.
class InFlightWatch {
public:
    InFlightWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            int pending = 0;
            for (const auto &[host, status] : HostRegistry::instance().hostStatus())
                pending += status.status == 0 ? 1 : 0;
            m_most = std::max(m_most, pending);
        });
        m_timer.start(0);
    }
    int most() const { return m_most; }

private:
    QTimer m_timer;
    int m_most = 0;
};

struct WindowCase {
    const char *name;
    int refusedBefore;    // refused hosts ahead of the healthy one
    int blackHolesBefore;  // hosts that take the connection and never answer, ahead of the refused ones
    int refusedAfter;
};

class ProbeWindowTest : public HostsTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        writeSettings({{"hosts/built_in", ""}, {"hosts/built_in_pages", ""}, {"hosts/channel_seo", ""}});
        // Black holes hold their place until the step's time-out: short, so that a few waves pass quickly.
        HostRegistry::instance().setLimits({300ms, 600ms});
    }
};

TEST_P(ProbeWindowTest, TheHealthyHostIsFoundWhileOnlyABoundedNumberOfProbesRun)
{
    const WindowCase &c = GetParam();
    FakeHost healthy;
    std::vector<std::unique_ptr<BlackHole>> blackHoles;
    QStringList hosts;
    for (int i = 0; i < c.blackHolesBefore; ++i) {
        blackHoles.push_back(std::make_unique<BlackHole>());
        hosts.append(blackHoles.back()->url());
    }
    const RefusedHosts refusing(c.refusedBefore + c.refusedAfter);
    const QStringList &refused = refusing.hosts();
    ASSERT_EQ(refused.size(), c.refusedBefore + c.refusedAfter);
    hosts += refused.mid(0, c.refusedBefore);
    hosts.append(healthy.url());
    hosts += refused.mid(c.refusedBefore);
    auto &registry = HostRegistry::instance();
    registry.setKnownHosts(hosts);

    InFlightWatch watch;
    int found = 0;
    int allFailed = 0;
    app::DiscoveryOptions options;
    options.onHostFound = [&found] { ++found; };
    options.onAllFailed = [&allFailed](const QList<QJsonObject> &) { ++allFailed; };
    runTask(app::discoverHosts(std::move(options)), 60s);

    EXPECT_EQ(found, 1);
    EXPECT_EQ(allFailed, 0);
    EXPECT_EQ(registry.baseUrl(), healthy.url());
    EXPECT_TRUE(registry.hostConfirmed());
    EXPECT_LE(watch.most(), app::kProbesInFlight);
    EXPECT_GT(watch.most(), 0);
    // The waiting probes all ran in the end: every dead host failed and is reported as failed.
    for (const QString &host : hosts) {
        if (host == healthy.url())
            continue;
        const auto status = registry.hostStatusOf(host);
        ASSERT_TRUE(status.has_value()) << host.toStdString();
        EXPECT_EQ(status->status, -1) << host.toStdString();
    }
    EXPECT_EQ(healthy.reports(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    LongLists, ProbeWindowTest,
    ::testing::Values(WindowCase{"HealthyFirst", 0, 0, 1999}, WindowCase{"HealthyInTheMiddle", 1000, 0, 999},
                      WindowCase{"HealthyLast", 1999, 0, 0},
                      // Two full waves of silent hosts time out before the healthy one gets its place.
                      WindowCase{"HealthyBehindSilentHosts", 20, 2 * app::kProbesInFlight, 20}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace mirrow::test
