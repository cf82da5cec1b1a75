// The repair-network flow against the fake service: the reset, the reachability checks, the reconnect of a
// tunnel that was up and the outcome dialog both ways.
#include "core/i18n/locale_model.h"
#include "service_vpn_fixture.h"
#include "support/run_task.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::RepairOutcome;

// Runs the controller's network repair against a local service and a simulated host, then checks
// what each side recorded: the commands on the channel, the pings at the service and the dialogs
// at the presenter. The base fixture starts with a service that answers, so a test of failure
// first makes a dead address the one known host. The repair is entered in two ways: started
// directly, or chosen after a host failed, in which case its result also goes to a reacquire
// callback.
class RepairTest : public ServiceVpnTest {
protected:
    // The API host in use does not answer, and no other host is known.
    void useDeadHostOnly()
    {
        // The known hosts are replaced as well as the base URL, or the checks could still fall
        // back on the service's own address.
        const QString dead = deadHost();
        auto &hosts = app::HostRegistry::instance();
        hosts.setKnownHosts({dead});
        hosts.setBaseUrl(dead);
    }
};

TEST_F(RepairTest, AReachableServiceReconnectsATunnelThatWasUpAndShowsSuccess)
{
    runTask(controller().turnOn(), 20s);
    // Turning on has recorded commands of its own; without clearing them the list below would not
    // begin with the repair's "off".
    channel->calls.clear();
    const bool repaired = runTask(controller().runNetworkRepair(navigator), 60s);
    EXPECT_TRUE(repaired);
    const QStringList sent = commands(*channel);
    // Fatal, because last() below must not run on an empty list. The size has only a lower bound,
    // as the commands between the repair and the final "on" are not fixed here.
    ASSERT_GE(sent.size(), 3) << sent.join(",").toStdString();
    EXPECT_EQ(sent.mid(0, 2), (QStringList{"off", "repair_network"}));
    EXPECT_EQ(sent.last(), "on");
    EXPECT_TRUE(sent.contains("set_token"));
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(service.callCount("/api/v3/ping"), 1u);

    EXPECT_EQ(presenter->progressShown, 1);
    EXPECT_EQ(presenter->progressDismissed, 1);
    ASSERT_EQ(presenter->outcomes.size(), 1);
    const RepairOutcome &outcome = presenter->outcomes.first();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.icon, RepairOutcome::Icon::SuccessCheck);
    EXPECT_EQ(outcome.title, app::translate("repair_network_success_title"));
    EXPECT_EQ(outcome.message, app::translate("repair_network_succes_desc"));
}

TEST_F(RepairTest, AnUnreachableServiceEndsInTheFailureDialogAfterDiscovery)
{
    useDeadHostOnly();
    const bool repaired = runTask(controller().runNetworkRepair(navigator), 90s);
    EXPECT_FALSE(repaired);
    EXPECT_EQ(service.callCount("/api/v3/ping"), 0u) << "discovery found no source to try";
    EXPECT_EQ(commands(*channel), (QStringList{"repair_network"})) << "a tunnel that was down stays down";
    EXPECT_EQ(presenter->progressDismissed, 1);
    ASSERT_EQ(presenter->outcomes.size(), 1);
    const RepairOutcome &outcome = presenter->outcomes.first();
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.icon, RepairOutcome::Icon::Warning);
    EXPECT_EQ(outcome.title, app::translate("repair_network_fail_title"));
    EXPECT_EQ(outcome.message, app::translate("repair_network_fail_msg"));
}

TEST_F(RepairTest, ARepairChosenAfterTheHostFailedIsSilentAndTellsTheNextAttempt)
{
    // The first checks fail; discovery then finds this service among the built-in hosts, whose check decides.
    writeSettings({{"hosts/built_in", serviceUrl()}, {"hosts/built_in_pages", ""}, {"hosts/channel_seo", ""}});
    useDeadHostOnly();
    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // failure text.
    std::optional<std::optional<QString>> extra;
    auto reacquire = [&](std::optional<QString> message) -> QCoro::Task<> {
        // An empty message is stored as the inner value, so the outer optional is engaged even
        // after a success.
        extra = message;
        co_return;
    };
    runTask(controller().onHostFailedRepairChosen(navigator, true, true, reacquire), 90s);
    ASSERT_TRUE(extra.has_value()) << "the host is looked for again";
    EXPECT_FALSE(extra->has_value()) << "the repair succeeded through the discovered host";
    EXPECT_EQ(app::HostRegistry::instance().baseUrl(), serviceUrl());
    ASSERT_EQ(presenter->outcomes.size(), 1);
    EXPECT_TRUE(presenter->outcomes.first().success);

    // Declined, or not offered: nothing happens.
    runTask(controller().onHostFailedRepairChosen(navigator, QVariant(), true, reacquire));
    runTask(controller().onHostFailedRepairChosen(navigator, true, false, reacquire));
    // The one progress display belongs to the repair above; a second would mean that one of these
    // two calls had started a repair.
    EXPECT_EQ(presenter->progressShown, 1);
}

TEST_F(RepairTest, ASilentRepairThatFailsShowsNothingAndPassesTheFailureOn)
{
    std::optional<std::optional<QString>> extra;
    // The closure stays a named local while the task runs, since a coroutine lambda reads its
    // captures through the closure object.
    auto reacquire = [&](std::optional<QString> message) -> QCoro::Task<> {
        extra = message;
        co_return;
    };
    useDeadHostOnly();
    runTask(controller().onHostFailedRepairChosen(navigator, true, true, reacquire), 90s);
    EXPECT_TRUE(presenter->outcomes.isEmpty());
    ASSERT_TRUE(extra.has_value());
    // With value_or a missing text shows up as a plain mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(extra->value_or("none"), app::translate("repair_network_fail_msg"));
}

}  // namespace
}  // namespace mirrow::test
