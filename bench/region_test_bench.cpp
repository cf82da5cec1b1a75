// A region test over 200 nodes: 180 answer after 50 ms, 20 accept the connection and never answer. The tests
// run at once and each has one deadline. The run ends once a node is chosen (about one tick of the picker
// after the first answers); the same 200 tests awaited together end after about one deadline, not after the
// sum of the stalled ones. Counters: "pick_ms" the run's wall time,
// "all_tests_ms" the time until the last of the 200 tests ended, "deadline_ms" the deadline.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QSslCertificate>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "api/tls/app_tls.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "support/fake_platform.h"
#include "fake_node_server.h"
#include "test_ca.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"

using namespace mirrow::app;

namespace {

constexpr auto kDeadline = std::chrono::milliseconds(10'000);
constexpr int kAnswering = 180;
constexpr int kStalled = 20;

QString &lastError()
{
    static QString error;
    return error;
}

template <typename Condition>
void spin(Condition done, std::chrono::milliseconds limit)
{
    // Waits for events instead of spinning, so the measured work has the thread to itself.
    QTimer wake;
    wake.start(20);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

void RegionTestOver200NodesWith20Stalled(benchmark::State &state)
{
    mirrow::fake::TestCertificateAuthority authority;
    for (const QSslCertificate &root :
         QSslCertificate::fromData(QByteArray::fromStdString(authority.caCertificatePem()), QSsl::Pem))
        AppTls::addTrustedRoot(root);
    mirrow::fake::FakeNodeServer answering(authority, mirrow::fake::NodeBehaviour::Answer);
    answering.setAnswerDelay(std::chrono::milliseconds(50));
    mirrow::fake::FakeNodeServer stalled(authority, mirrow::fake::NodeBehaviour::Stall);
    answering.start();
    stalled.start();
    QList<Node> nodes;
    for (int i = 0; i < kAnswering + kStalled; ++i)
        nodes.append(nodeOn(i, i % 10 == 0 ? stalled.port() : answering.port()));
    setNodeTestDeadline(kDeadline);

    mirrow::test::FakePlatform platform;
    ServiceLocator::instance().registerSingleton<SecureStore>(
        std::make_shared<SecureStore>(QStringLiteral("bench_app_config_service")));

    double pickMs = 0, allTestsMs = 0, answeredCount = 0;
    for (auto _ : state) {
        NodesStore store;
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto run = [](NodesStore *s, QList<Node> list, bool *finished) -> QCoro::Task<> {
            co_await testRegion(*s, QStringLiteral("free"), QStringLiteral("bench"), list, nullptr, true);
            *finished = true;
        };
        auto task = run(&store, nodes, &done);
        spin([&] { return done; }, std::chrono::seconds(60));
        pickMs = static_cast<double>(timer.elapsed());
        const bool chosen = store.selectedNode().has_value();
        // Let the run's own tests end before the next measurement.
        spin([] { return false; }, kDeadline + std::chrono::milliseconds(500));

        timer.restart();
        int ended = 0;
        int answered = 0;
        auto one = [](NodesStore *s, Node node, int *count, int *ok) -> QCoro::Task<> {
            const auto tested = std::make_shared<Node>(node);
            const NodeTested onTested;
            const NodeTestFailed onFailed;
            if (co_await testNode(*s, tested, onTested, onFailed, false))
                ++*ok;
            else if (tested->testError)
                lastError() = *tested->testError;
            ++*count;
        };
        std::vector<QCoro::Task<>> tests;
        for (const Node &node : nodes)
            tests.push_back(one(&store, node, &ended, &answered));
        spin([&] { return ended == static_cast<int>(nodes.size()); }, std::chrono::seconds(60));
        allTestsMs = static_cast<double>(timer.elapsed());
        if (!chosen)
            std::fprintf(stderr, "no node was chosen; %d of %d answered; last error: %s\n", answered,
                         static_cast<int>(nodes.size()), qPrintable(lastError()));
        answeredCount = answered;
    }
    state.counters["answered"] = answeredCount;
    state.counters["pick_ms"] = pickMs;
    state.counters["all_tests_ms"] = allTestsMs;
    state.counters["deadline_ms"] = static_cast<double>(kDeadline.count());
    if (!lastError().isEmpty())
        state.SetLabel(lastError().toStdString());
    setNodeTestDeadline(std::nullopt);
    stalled.stop();
    answering.stop();
}

BENCHMARK(RegionTestOver200NodesWith20Stalled)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
