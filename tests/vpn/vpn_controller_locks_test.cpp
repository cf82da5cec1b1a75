/*
 * Runs coroutines that take the controller's tunnel lock, its configuration lock or both, and
 * checks the order in which their commands reach the scripted channel. A held command keeps its
 * coroutine suspended together with its locks, so a test can look at who is waiting before it
 * releases the answer. Code that needs both locks takes the configuration lock first; opposite
 * orders could leave two coroutines waiting for each other.
 */
#include <QTimer>

#include "support/run_task.h"
#include "vpn/vpn_channel.h"
#include "vpn_controller_fixture.h"

using namespace mirrow;
using namespace std::chrono_literals;
using app::ChannelReply;
using app::VpnController;
using test::VpnControllerTest;

namespace {

QVariantMap numbered(int n)
{
    QVariantMap args;
    args.insert(QStringLiteral("n"), QString::number(n));
    return args;
}

// What the connection operations do: a tunnel command under the tunnel lock; a node push that holds the
// configuration lock while it waits for the tunnel lock; split rules under the configuration lock only.
QCoro::Task<> underTunnelLock(VpnController &vpn, QString method, QVariantMap args, int &done)
{
    // The guard lives until the coroutine ends, so the lock also covers the wait for the host's
    // answer. The controller and the counter are references and must outlive the task.
    auto tunnel = co_await vpn.tunnelLock().lock();
    co_await vpn.invokeVpnChannel(method, args);
    ++done;
}

QCoro::Task<> underBothLocks(VpnController &vpn, QString method, int &done)
{
    auto config = co_await vpn.configLock().lock();
    auto tunnel = co_await vpn.tunnelLock().lock();
    co_await vpn.invokeVpnChannel(method);
    ++done;
}

QCoro::Task<> underConfigLock(VpnController &vpn, QString method, int &done)
{
    auto config = co_await vpn.configLock().lock();
    co_await vpn.invokeVpnChannel(method);
    ++done;
}

TEST_F(VpnControllerTest, TunnelCommandsReachTheHostOneAtATimeInArrivalOrder)
{
    channel->hold("set_token");
    channel->answerValue("get_status", false);
    channel->answerValue("access", QString("0"));
    int done = 0;
    std::vector<QCoro::Task<>> actions;
    // The first action gets the lock and sends; the other three queue, which is the count of
    // waiters checked below.
    for (int n = 0; n < 4; ++n)
        actions.push_back(underTunnelLock(controller(), "set_token", numbered(n), done));
    // Calls without a lock pass the queue.
    test::runTask(controller().refreshStatus());
    test::runTask(controller().loadAccess());
    EXPECT_EQ(channel->calls, (QStringList{"set_token", "get_status", "access"}));
    EXPECT_EQ(controller().tunnelLock().waiting(), 3);

    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(test::spinUntil([&] { return channel->heldCount("set_token") == 1; })) << n;
        // Turn n must carry number n, which shows that the lock serves its waiters first come,
        // first served.
        EXPECT_EQ(channel->lastArguments("set_token").value("n"), QString::number(n));
        ASSERT_TRUE(channel->releaseNext("set_token", ChannelReply::success()));
    }
    ASSERT_TRUE(test::spinUntil([&] { return done == 4; }));
    EXPECT_EQ(channel->count("set_token"), 4);
    EXPECT_FALSE(controller().tunnelLock().isLocked());
}

TEST_F(VpnControllerTest, TheConfigurationLockIsTakenBeforeTheTunnelLockAndNeverBlocksTheLoop)
{
    channel->hold("on");
    channel->hold("set_hive");
    channel->answerValue("set_rules", QVariant());
    int done = 0;
    auto on = underTunnelLock(controller(), "on", {}, done);
    auto node = underBothLocks(controller(), "set_hive", done);
    auto rules = underConfigLock(controller(), "set_rules", done);

    // The node push holds the configuration lock while it waits for the tunnel; the rules wait behind it.
    bool timerFired = false;
    // The timer can fire only if the event loop keeps turning while all three tasks are suspended.
    QTimer::singleShot(20ms, [&] { timerFired = true; });
    ASSERT_TRUE(test::spinUntil([&] { return timerFired; })) << "waiting for a lock must not block the thread";
    EXPECT_EQ(channel->calls, (QStringList{"on"}));
    EXPECT_TRUE(controller().configLock().isLocked());
    EXPECT_EQ(controller().configLock().waiting(), 1);
    EXPECT_EQ(controller().tunnelLock().waiting(), 1);

    ASSERT_TRUE(channel->releaseNext("on", ChannelReply::success(QString("0"))));
    // Releasing "on" ends the first task and frees the tunnel lock, which lets the node push send.
    ASSERT_TRUE(test::spinUntil([&] { return channel->heldCount("set_hive") == 1; }));
    EXPECT_EQ(channel->calls, (QStringList{"on", "set_hive"})) << "the rules still wait for the configuration lock";

    ASSERT_TRUE(channel->releaseNext("set_hive", ChannelReply::success()));
    ASSERT_TRUE(test::spinUntil([&] { return done == 3; }));
    EXPECT_EQ(channel->calls, (QStringList{"on", "set_hive", "set_rules"}));
    EXPECT_FALSE(controller().configLock().isLocked());
    EXPECT_FALSE(controller().tunnelLock().isLocked());
}

TEST_F(VpnControllerTest, SplitRulesUnderTheConfigurationLockDoNotWaitForTheTunnel)
{
    channel->hold("off");
    channel->answerValue("set_rules", QVariant());
    int done = 0;
    auto off = underTunnelLock(controller(), "off", {}, done);
    auto rules = underConfigLock(controller(), "set_rules", done);
    // With "off" still held, the one task that can have finished is the split rules.
    ASSERT_TRUE(test::spinUntil([&] { return done == 1; }));
    EXPECT_EQ(channel->calls, (QStringList{"off", "set_rules"}));
    ASSERT_TRUE(channel->releaseNext("off", ChannelReply::success()));
    // Both tasks refer to the local counter, so the held one is finished before the test returns.
    ASSERT_TRUE(test::spinUntil([&] { return done == 2; }));
}

}  // namespace
