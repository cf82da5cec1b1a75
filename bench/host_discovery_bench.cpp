// What a discovery step costs when most of its hosts are black-holed: 20 hosts, 19 of them accepting
// connections and never answering. The probes run in parallel, so the step should cost about one probe
// time-out, not nineteen. The time-out is shortened to 1 s here; "timeouts_per_run" is the run's wall time
// in units of that time-out.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <memory>
#include <vector>

#include "api/api_client.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_registry.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "hosts_endpoints.h"

using namespace mirrow::app;

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(1000);

struct Hosts {
    Hosts()
    {
        mirrow::fake::addHostsEndpoints(healthy, std::make_shared<mirrow::fake::HostsEndpointState>());
        healthy.start();
        for (int i = 0; i < 19; ++i) {
            auto hole = std::make_unique<QTcpServer>();
            hole->listen(QHostAddress::LocalHost, 0);
            urls.append(QStringLiteral("http://127.0.0.1:%1").arg(hole->serverPort()));
            holes.push_back(std::move(hole));
        }
        // The healthy host in the middle of the list.
        urls.insert(10, QString::fromStdString(healthy.baseUrl()));
    }
    mirrow::fake::FakeService healthy;
    std::vector<std::unique_ptr<QTcpServer>> holes;
    QStringList urls;
};

void DiscoveryWith19BlackHoledHosts(benchmark::State &state)
{
    Hosts hosts;
    // Each run of the benchmark (one per repetition) owns its services.
    ServiceLocator::instance().reset();
    auto client = std::make_shared<ApiClient>();
    ServiceLocator::instance().registerSingleton<ApiClient>(client);
    double worstMs = 0;
    for (auto _ : state) {
        auto &registry = HostRegistry::instance();
        registry.reset();
        registry.setLimits({kProbeTimeout, 2 * kProbeTimeout});
        registry.setSavedHosts(hosts.urls);
        bool done = false;
        int found = 0;
        DiscoveryOptions options;
        options.onHostFound = [&] { ++found; };
        QElapsedTimer timer;
        timer.start();
        auto run = [&]() -> QCoro::Task<> {
            co_await discoverHosts(std::move(options));
            done = true;
        };
        auto task = run();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worstMs = std::max(worstMs, double(timer.elapsed()));
        if (found != 1 || registry.baseUrl() != QString::fromStdString(hosts.healthy.baseUrl()))
            state.SkipWithError("discovery did not choose the healthy host");
    }
    ServiceLocator::instance().reset();
    state.counters["worst_run_ms"] = worstMs;
    state.counters["timeouts_per_run"] = worstMs / double(kProbeTimeout.count());
}
BENCHMARK(DiscoveryWith19BlackHoledHosts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
