// What a discovery step costs when most of its hosts are black-holed: one healthy host in the middle of N
// others (19, and 1,999 for a long list) that accept connections and never answer. At most
// `kProbesInFlight` probes run at once, so a list up to that size costs about one probe time-out, and a
// longer one a time-out per window of hosts ahead of the healthy one. The time-out is shortened to 1 s here;
// "found_timeouts" is the wall time until the healthy host was found, "timeouts_per_run" the whole run's
// (every host probed), both in units of that time-out; "rss_growth_mb" and "rss_peak_mb" the resident
// memory the runs added and the process's resident peak. The black holes listen in a child process,
// so that the program's event loop watches only its own sockets, as it would against distant hosts.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "memory_figures.h"

#include "api/api_client.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_registry.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "hosts_endpoints.h"

using namespace mirrow::app;

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(1000);

constexpr int kMostDeadHosts = 1999;

// Ports on 127.0.0.1 that accept connections (the kernel completes them into the listen queue) and never
// answer: a child process listens on them and never reads.
std::vector<int> &deadPorts()
{
    static std::vector<int> ports;
    return ports;
}

bool startBlackHolesInChild()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        // The child ends with this process.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipeFds[0]);
        for (int i = 0; i < kMostDeadHosts; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            int port = -1;
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(fd, 16) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
                port = ntohs(address.sin_port);
            [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &port, sizeof port);
        }
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    for (int i = 0; i < kMostDeadHosts; ++i) {
        int port = -1;
        if (::read(pipeFds[0], &port, sizeof port) != sizeof port || port <= 0)
            return false;
        deadPorts().push_back(port);
    }
    ::close(pipeFds[0]);
    static const pid_t kept = child;
    std::atexit([] {
        ::kill(kept, SIGTERM);
        ::waitpid(kept, nullptr, 0);
    });
    return true;
}

struct Hosts {
    explicit Hosts(int deadHosts)
    {
        mirrow::fake::addHostsEndpoints(healthy, std::make_shared<mirrow::fake::HostsEndpointState>());
        healthy.start();
        for (int i = 0; i < deadHosts && i < int(deadPorts().size()); ++i)
            urls.append(QStringLiteral("http://127.0.0.1:%1").arg(deadPorts()[i]));
        // The healthy host in the middle of the list.
        urls.insert(urls.size() / 2, QString::fromStdString(healthy.baseUrl()));
    }
    mirrow::fake::FakeService healthy;
    QStringList urls;
};

void DiscoveryWithBlackHoledHosts(benchmark::State &state)
{
    Hosts hosts(int(state.range(0)));
    const double rssBefore = mirrow::bench::residentMb();
    // Each run of the benchmark (one per repetition) owns its services.
    ServiceLocator::instance().reset();
    auto client = std::make_shared<ApiClient>();
    ServiceLocator::instance().registerSingleton<ApiClient>(client);
    double worstMs = 0;
    double worstFoundMs = 0;
    for (auto _ : state) {
        auto &registry = HostRegistry::instance();
        registry.reset();
        registry.setLimits({kProbeTimeout, 2 * kProbeTimeout});
        registry.setSavedHosts(hosts.urls);
        bool done = false;
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        DiscoveryOptions options;
        options.onHostFound = [&] {
            ++found;
            worstFoundMs = std::max(worstFoundMs, double(timer.elapsed()));
        };
        auto run = [&]() -> QCoro::Task<> {
            co_await discoverHosts(std::move(options));
            done = true;
        };
        auto task = run();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worstMs = std::max(worstMs, double(timer.elapsed()));
        if (found != 1 || registry.baseUrl() != QString::fromStdString(hosts.healthy.baseUrl()))
            state.SkipWithError(("discovery did not choose the healthy host: found " + std::to_string(found) + ", chose " + registry.baseUrl().toStdString()).c_str());
    }
    ServiceLocator::instance().reset();
    state.counters["worst_run_ms"] = worstMs;
    state.counters["timeouts_per_run"] = worstMs / double(kProbeTimeout.count());
    state.counters["found_timeouts"] = worstFoundMs / double(kProbeTimeout.count());
    state.counters["rss_growth_mb"] = mirrow::bench::residentMb() - rssBefore;
    state.counters["rss_peak_mb"] = mirrow::bench::peakResidentMb();
}
BENCHMARK(DiscoveryWithBlackHoledHosts)->ArgName("dead")->Arg(19)->Arg(kMostDeadHosts)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Before Qt starts any thread, so the child is a plain copy of this one.
    if (!startBlackHolesInChild()) {
        std::fprintf(stderr, "host_discovery_bench: the black-holed hosts did not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
