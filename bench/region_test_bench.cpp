// A region test over N nodes on loopback (--nodes=N, 200 unless given), watched from the UI thread. The fake
// nodes run in a child process, so the figures of this process are the app's alone.
//
// "Pick": 90 % of the nodes answer after 50 ms, every tenth accepts the connection and never answers. The run
// ends once a node is chosen, about one tick of the picker after the first answers. Counters: "pick_ms" the
// run's wall time, "ui_busy_max_ms" the UI thread's longest stretch of work without returning to its event
// loop (its processor time), "ui_gap_max_ms" the same stretch in wall time, with what the machine's load adds.
//
// "NoAnswer": every node answers for another host, so none enters a tier, every test runs to its end and the
// run ends as empty. Counters: "run_ms", "ui_busy_max_ms", "ui_gap_max_ms", "ui_cpu_per_test_ms" (the UI thread's processor
// time over the run divided by N), "rss_start_mb", "rss_after_mb" (once the node-test thread has gone idle)
// and "rss_growth_mb"; "rss_after_trim_mb" is the resident size once the allocator returned its free pages
// (what is left is held by live objects).
//
// Aims at N = 1000: ui_busy_max_ms at most 16, ui_cpu_per_test_ms under 1.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/tls/app_tls.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_node_server.h"
#include "memory_figures.h"
#include "support/fake_node_tunnel.h"
#include "support/fake_platform.h"
#include "test_ca.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"

using namespace mirrow::app;
using mirrow::fake::NodeBehaviour;

namespace {

constexpr auto kDeadline = std::chrono::milliseconds(5'000);
// The node-test thread drops its TLS context after this long without work.
constexpr auto kWorkerIdle = std::chrono::milliseconds(3'500);

struct Ports {
    int answering = -1;
    int stalled = -1;
    int otherHost = -1;
};

int g_nodes = 200;
Ports g_ports;
std::unique_ptr<mirrow::fake::TestCertificateAuthority> g_authority;

// Runs the fake nodes in a child process until this one ends.
Ports startNodesInChild()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // The child ends with this process.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipeFds[0]);
        mirrow::fake::FakeNodeServer answering(*g_authority, NodeBehaviour::Answer);
        answering.setAnswerDelay(std::chrono::milliseconds(50));
        mirrow::fake::FakeNodeServer stalled(*g_authority, NodeBehaviour::Stall);
        mirrow::fake::FakeNodeServer otherHost(*g_authority, NodeBehaviour::OtherHost);
        Ports ports{answering.start(), stalled.start(), otherHost.start()};
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &ports, sizeof ports);
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    Ports ports;
    if (::read(pipeFds[0], &ports, sizeof ports) != sizeof ports)
        return {};
    static const pid_t kept = child;
    std::atexit([] {
        ::kill(kept, SIGTERM);
        ::waitpid(kept, nullptr, 0);
    });
    return ports;
}

double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The UI thread's longest stretch away from its event loop, as a 1 ms timer sees it: "busy" counts the
// thread's own processor time between two firings (its work), "gap" the wall time (which also holds the time
// a loaded machine kept the runnable thread waiting for a core).
class BusyProbe {
public:
    BusyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            m_longestGap = std::max(m_longestGap, now - m_last);
            m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    double longestBusyMs() const { return m_longestBusy; }
    double longestGapMs() const { return std::max(0.0, double(m_longestGap) / 1e6 - 1.0); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
    double m_lastCpu = 0;
    double m_longestBusy = 0;
};

// Runs an event loop until `done` holds or `limit` passed: a real loop, so objects deleted later go as in the
// program.
template <typename Condition>
void spin(Condition done, std::chrono::milliseconds limit)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > limit.count())
            loop.quit();
    });
    check.start(20);
    loop.exec();
}

Node nodeOn(int id, int port)
{
    Node node;
    node.type = QStringLiteral("free");
    node.region = QStringLiteral("bench");
    node.id = QString::number(id);
    node.name = QStringLiteral("Bench %1").arg(id);
    node.host = QStringLiteral("localhost");
    node.ip = node.statusIp = QStringLiteral("127.0.0.1");
    node.port = QString::number(port);
    return node;
}

struct Environment {
    Environment()
    {
        for (const QSslCertificate &root :
             QSslCertificate::fromData(QByteArray::fromStdString(g_authority->caCertificatePem()), QSsl::Pem))
            AppTls::addTrustedRoot(root);
        setNodeTestDeadline(kDeadline);
        // As in the program, the system's roots are read by a worker before the first node test.
        bool ready = false;
        auto load = [](bool *done) -> QCoro::Task<> {
            co_await AppTls::configurationWhenReady();
            *done = true;
        }(&ready);
        spin([&] { return ready; }, std::chrono::seconds(30));
        ServiceLocator::instance().registerSingleton<SecureStore>(
            std::make_shared<SecureStore>(QStringLiteral("bench_app_config_service")));
    }
    ~Environment() { setNodeTestDeadline(std::nullopt); }
    mirrow::test::FakePlatform platform;
};

// One silent run over the nodes; returns its wall time.
double runRegionTest(NodesStore &store, const QList<Node> &nodes)
{
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    auto run = [](NodesStore *s, QList<Node> list, bool *finished) -> QCoro::Task<> {
        co_await testRegion(*s, QStringLiteral("free"), QStringLiteral("bench"), list, nullptr, true);
        *finished = true;
    };
    auto task = run(&store, nodes, &done);
    spin([&] { return done; }, std::chrono::minutes(5));
    return double(timer.elapsed());
}

void RegionTestPick(benchmark::State &state)
{
    Environment environment;
    QList<Node> nodes;
    for (int i = 0; i < g_nodes; ++i)
        nodes.append(nodeOn(i, i % 10 == 0 ? g_ports.stalled : g_ports.answering));
    double pickMs = 0, busyMs = 0, gapMs = 0;
    bool chosen = false;
    for (auto _ : state) {
        mirrow::test::FakeNodeTunnel tunnel;
        NodesStore store(tunnel.dependencies());
        BusyProbe probe;
        pickMs = runRegionTest(store, nodes);
        busyMs = probe.longestBusyMs();
        gapMs = probe.longestGapMs();
        chosen = store.selectedNode().has_value();
        // The run's stalled tests end at their deadline; the next measurement starts after them.
        spin([] { return false; }, kDeadline + std::chrono::milliseconds(500));
    }
    if (!chosen)
        state.SkipWithError("no node was chosen");
    state.counters["pick_ms"] = pickMs;
    state.counters["ui_busy_max_ms"] = busyMs;
    state.counters["ui_gap_max_ms"] = gapMs;
}

void RegionTestNoAnswer(benchmark::State &state)
{
    Environment environment;
    QList<Node> nodes;
    for (int i = 0; i < g_nodes; ++i)
        nodes.append(nodeOn(i, g_ports.otherHost));
    double runMs = 0, busyMs = 0, gapMs = 0, cpuPerTest = 0, rssStart = 0, rssAfter = 0, rssTrimmed = 0;
    for (auto _ : state) {
        mirrow::test::FakeNodeTunnel tunnel;
        NodesStore store(tunnel.dependencies());
        rssStart = mirrow::bench::residentMb();
        BusyProbe probe;
        const double cpuBefore = threadCpuMs();
        runMs = runRegionTest(store, nodes);
        cpuPerTest = (threadCpuMs() - cpuBefore) / g_nodes;
        busyMs = probe.longestBusyMs();
        gapMs = probe.longestGapMs();
        if (store.selectedNode())
            state.SkipWithError("a node was chosen though none answered for its host");
        spin([] { return false; }, kWorkerIdle);
        rssAfter = mirrow::bench::residentMb();
        ::malloc_trim(0);
        rssTrimmed = mirrow::bench::residentMb();
    }
    state.counters["run_ms"] = runMs;
    state.counters["ui_busy_max_ms"] = busyMs;
    state.counters["ui_gap_max_ms"] = gapMs;
    state.counters["ui_cpu_per_test_ms"] = cpuPerTest;
    state.counters["rss_start_mb"] = rssStart;
    state.counters["rss_after_mb"] = rssAfter;
    state.counters["rss_growth_mb"] = rssAfter - rssStart;
    state.counters["rss_after_trim_mb"] = rssTrimmed;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--nodes=", 8) == 0) {
            g_nodes = std::max(1, std::atoi(argv[i] + 8));
            // Taken out, so the benchmark library sees only its own flags.
            std::memmove(argv + i, argv + i + 1, sizeof(char *) * (argc - i));
            --argc;
            --i;
        }
    }
    g_authority = std::make_unique<mirrow::fake::TestCertificateAuthority>();
    g_ports = startNodesInChild();
    if (g_ports.answering <= 0 || g_ports.stalled <= 0 || g_ports.otherHost <= 0) {
        std::fprintf(stderr, "region_test_bench: the fake nodes did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const std::string suffix = "/nodes:" + std::to_string(g_nodes);
    benchmark::RegisterBenchmark(("RegionTestPick" + suffix).c_str(), RegionTestPick)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark(("RegionTestNoAnswer" + suffix).c_str(), RegionTestNoAnswer)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
