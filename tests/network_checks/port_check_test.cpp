// The local port probe against listeners on 127.0.0.1: open, closed, and one whose full backlog holds the
// connection past the probe's limit; both probes of a check run together.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "local_listeners.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/network_checks/port_check_button.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// Each test sets up real TCP listeners, runs the probe coroutine to its end through runTask and
// judges it by its result, and where time matters by the elapsed time as well. Ports are assigned
// or looked up at run time, so no test depends on a fixed number being free. A refused and a
// stalled connection both give false, so the clock is what tells them apart.
TEST(LocalPortProbe, AnAcceptingListenerIsOpenAndHearsNothingBeforeTheClose)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(runTask(app::probeLocalPort(server.serverPort())));
    // The operating system can complete the handshake before QTcpServer has processed it, so the
    // pending connection is waited for and not assumed once the probe returns.
    ASSERT_TRUE(spinUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    ASSERT_TRUE(spinUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }))
        << "the probe closes its connection at once";
    EXPECT_EQ(accepted->readAll(), QByteArray()) << "the probe sends nothing";
}

TEST(LocalPortProbe, NothingListeningIsClosedAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(runTask(app::probeLocalPort(freeLocalPort())));
    EXPECT_LT(clock.elapsed(), 250) << "a refusal needs no time-out";
}

TEST(LocalPortProbe, AListenerThatCannotTakeTheConnectionInTimeIsClosed)
{
    FullBacklogListener stalled;
    ASSERT_TRUE(stalled.ready());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(runTask(app::probeLocalPort(stalled.port())));
    // The lower bound shows that the probe waited out its limit and was not refused early; the 5
    // ms allow for a timer that fires slightly ahead.
    EXPECT_GE(clock.elapsed(), app::kPortProbeLimit.count() - 5);
    EXPECT_LT(clock.elapsed(), app::kPortProbeLimit.count() + 250);
}

TEST(PortCheckText, OneLinePerPortInTheGivenOrder)
{
    EXPECT_EQ(app::portCheckText({{1234, false}, {9876, false}}), "1234: closed\n9876: closed");
    EXPECT_EQ(app::portCheckText({{1234, false}, {9876, true}}), "1234: closed\n9876: OPEN");
    EXPECT_EQ(app::portCheckText({{9876, true}, {1234, true}}), "9876: OPEN\n1234: OPEN");
}

TEST(PortCheck, BothPortsAreProbedTogether)
{
    FakePlatform platform;
    // Both listeners must stall: a port that refuses returns at once, and the elapsed time would
    // then say nothing about overlap.
    FullBacklogListener first;
    FullBacklogListener second;
    ASSERT_TRUE(first.ready() && second.ready());
    app::PortCheckButton button({first.port(), second.port()});
    QString text;
    QObject::connect(&button, &app::PortCheckButton::checkFinished, [&](const QString &shown) { text = shown; });
    button.show();
    QElapsedTimer clock;
    clock.start();
    runTask(button.checkLocalPorts());
    EXPECT_LT(clock.elapsed(), 2 * app::kPortProbeLimit.count() - 50) << "one after the other would take twice the limit";
    EXPECT_EQ(text, QStringLiteral("%1: closed\n%2: closed").arg(first.port()).arg(second.port()));
}

}  // namespace
}  // namespace mirrow::test
