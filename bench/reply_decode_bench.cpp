// How long the UI thread stalls while a 20 MB reply is fetched and decoded. A 1 ms timer runs on the UI
// thread during the request; the longest gap between its ticks is what a user would feel as a frozen window
// (the goal is under 16 ms, one frame). On a loaded machine the wall-clock gap includes waits for a
// processor, so the UI thread's own processor time between ticks is reported beside it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/http_exchange.h"
#include "fake_service.h"

using namespace mirrow::app;

namespace {

// A node list of about `bytes` bytes: many small objects, like the service's largest replies.
std::string nodeListBody(size_t bytes)
{
    std::string body = R"({"status":"ok","node_list":[)";
    int id = 0;
    while (body.size() < bytes) {
        if (id)
            body += ',';
        body += R"({"id":)" + std::to_string(id) + R"(,"name":"node-)" + std::to_string(id) +
                R"(","host":"n)" + std::to_string(id) + R"(.example.net","ip":"203.0.113.7","port":443,)"
                R"("region":"jp","tls":"on","dns":"doh","up":0,"down":0,"ipv6":false})";
        ++id;
    }
    body += "]}";
    return body;
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct UiGaps {
    double wallMs = 0;            // the longest wall-clock gap between ticks
    double busyMs = 0;            // the most processor time the UI thread itself spent between two ticks
    std::vector<double> allWallMs;  // every gap, for a percentile that a single host hiccup does not set

    void merge(const UiGaps &other)
    {
        wallMs = std::max(wallMs, other.wallMs);
        busyMs = std::max(busyMs, other.busyMs);
        allWallMs.insert(allWallMs.end(), other.allWallMs.begin(), other.allWallMs.end());
    }
    double percentileWallMs(double fraction) const
    {
        if (allWallMs.empty())
            return 0;
        std::vector<double> sorted = allWallMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
    }
};

// Drives the event loop until `done`, measuring the gaps between ticks of a 1 ms timer. The wall-clock
// gap also counts time the thread waited for a processor; the busy time is the thread's own work.
template <typename Done>
UiGaps longestTimerGaps(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    UiGaps gaps;
    auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        gaps.wallMs = std::max(gaps.wallMs, double(now - last) / 1e6);
        gaps.allWallMs.push_back(double(now - last) / 1e6);
        gaps.busyMs = std::max(gaps.busyMs, double(cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick();
    return gaps;
}

struct Service {
    Service()
    {
        mirrow::fake::HttpScenario scenario;
        scenario.rawBody = nodeListBody(20u << 20);
        bodyBytes = scenario.rawBody->size();
        fake.setScenario("/api/v3/echo", scenario);
        fake.start();
        const QString base = QString::fromStdString(fake.baseUrl());
        HostRegistry::instance().addKnownHost(base);
        HostRegistry::instance().setBaseUrl(base);
    }
    mirrow::fake::FakeService fake;
    size_t bodyBytes = 0;
};

Service &service()
{
    static Service instance;
    return instance;
}

// The whole request: transfer over loopback, reading the body, decoding it in a worker, the envelope.
void FetchAndDecode20MB(benchmark::State &state)
{
    auto &fake = service();
    auto client = std::make_shared<ApiClient>();
    UiGaps worst;
    double worstDrop = 0;
    for (auto _ : state) {
        std::optional<ReplyEnvelope> result;
        auto request = [&]() -> QCoro::Task<> {
            // Above the default reply limit, which a 20 MB reply would pass.
            RequestOptions options;
            options.maxReplyBytes = qint64(64) << 20;
            ReplyEnvelope envelope = co_await client->sendRequest(QStringLiteral("/api/v3/echo"), std::move(options));
            result = std::move(envelope);
        };
        auto task = request();
        const UiGaps gaps = longestTimerGaps([&] { return result.has_value(); });
        worst.merge(gaps);
        if (result->isError()) {
            const std::string reason = "the request failed: " + result->errorCode().toStdString() + " " +
                                       result->error().value(QLatin1String("message")).toString().toStdString();
            state.SkipWithError(reason.c_str());
        }
        QElapsedTimer drop;
        drop.start();
        result.reset();
        worstDrop = std::max(worstDrop, double(drop.nsecsElapsed()) / 1e6);
    }
    state.counters["max_ui_gap_ms"] = worst.wallMs;
    state.counters["p99_ui_gap_ms"] = worst.percentileWallMs(0.99);
    state.counters["max_ui_busy_ms"] = worst.busyMs;
    state.counters["release_ms"] = worstDrop;
    state.counters["body_MB"] = double(fake.bodyBytes) / (1 << 20);
}
BENCHMARK(FetchAndDecode20MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The decoding step alone, from a body already in memory.
void Decode20MBBody(benchmark::State &state)
{
    HttpReplyInfo reply;
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = QByteArray::fromStdString(nodeListBody(20u << 20));
    UiGaps worst;
    for (auto _ : state) {
        std::optional<DecodedReply> decoded;
        auto decode = [&]() -> QCoro::Task<> {
            DecodedReply result = co_await decodeReplyBody(HttpResponse::withBody(reply));
            decoded = std::move(result);
        };
        auto task = decode();
        const UiGaps gaps = longestTimerGaps([&] { return decoded.has_value(); });
        worst.merge(gaps);
        if (!decoded->map)
            state.SkipWithError("the body did not decode");
    }
    state.counters["max_ui_gap_ms"] = worst.wallMs;
    state.counters["p99_ui_gap_ms"] = worst.percentileWallMs(0.99);
    state.counters["max_ui_busy_ms"] = worst.busyMs;
}
BENCHMARK(Decode20MBBody)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
