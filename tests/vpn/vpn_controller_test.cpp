/*
 * Checks what a VpnController sends to its host and how it reads the answers. The fixture's
 * channel records method names and arguments in two parallel lists; cases script replies on it,
 * run a controller task with runTask, and call settle where follow-up work such as a print or a
 * property load may still be pending. Tables of calls, failures and status replies feed the
 * parameterized suites. A failed call generally becomes null, but an error of get_status is
 * raised, and refreshStatus then settles for the fallback or the old state. Further cases cover
 * the startup order, the missing helper and the startup probe.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "binary_messenger.h"
#include "core/boot_stage.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "method_channel.h"
#include "support/run_task.h"
#include "vpn/vpn_channel.h"
#include "vpn_controller_fixture.h"

using namespace mirrow;
using namespace std::chrono_literals;
using app::ChannelReply;
using app::VpnController;
using test::VpnControllerTest;

namespace {

// QMap returns its keys in ascending order, so a list compared with this one has to be sorted
// first.
QStringList keysOf(const QVariantMap &map) { return map.keys(); }

// --- Every call: method and argument keys ---

struct CallCase {
    const char *name;
    // A plain function pointer, which is why each call has a wrapper of one common signature that
    // drops its result.
    QCoro::Task<> (*run)(VpnController &);
    const char *method;
    QStringList keys;
};

QCoro::Task<> runLoadAccess(VpnController &c) { co_await c.loadAccess(); }
QCoro::Task<> runInitTunnel(VpnController &c) { co_await c.initTunnel(); }
QCoro::Task<> runRefreshStatus(VpnController &c) { co_await c.refreshStatus(); }
QCoro::Task<> runFetchVersion(VpnController &c) { co_await c.fetchTunnelVersion(); }
QCoro::Task<> runFetchProperty(VpnController &c) { co_await c.fetchTunnelProperty(QStringLiteral("abc")); }
// printToHost returns nothing to await, so the task can end before the message is sent; the settle
// in the test body gives it time. The co_return is what makes this function a coroutine.
QCoro::Task<> runPrint(VpnController &c)
{
    c.printToHost(QStringLiteral("hello"));
    co_return;
}

class ControllerCalls : public VpnControllerTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ControllerCalls, SendTheirMethodWithItsArgumentKeys)
{
    const CallCase &c = GetParam();
    test::runTask(c.run(controller()));
    settle();
    // Stops the test here when nothing was sent, since first() on an empty list is not allowed.
    ASSERT_FALSE(channel->calls.isEmpty());
    // Only the first call is compared because some tasks send more: initTunnel goes on to request
    // the tunnel properties.
    EXPECT_EQ(channel->calls.first(), c.method);
    QStringList expected = c.keys;
    expected.sort();
    EXPECT_EQ(keysOf(channel->arguments.first()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vpn, ControllerCalls,
    ::testing::Values(CallCase{"access", runLoadAccess, "access", {}},
                      CallCase{"init", runInitTunnel, "init",
                               {"app", "device_name", "device_brand", "device_model", "device_os_version"}},
                      CallCase{"status", runRefreshStatus, "get_status", {}},
                      CallCase{"version", runFetchVersion, "get_tunnel_version", {}},
                      CallCase{"property", runFetchProperty, "tunnel_property", {"key"}},
                      CallCase{"print", runPrint, "print", {"message"}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(VpnControllerTest, NothingIsSentAtConstruction)
{
    // Builds the controller, and the settle after it gives any delayed call the chance to show up.
    controller();
    settle();
    EXPECT_TRUE(channel->calls.isEmpty());
}

TEST_F(VpnControllerTest, InitSendsTheDeviceTextsLowerCasedThenLoadsTheTunnelProperties)
{
    // The texts contain capitals so that the lower-casing shows; digits, commas, slashes and
    // spaces must come through unchanged, as in "MacBookPro18,3" becoming "macbookpro18,3".
    app::AppIdentity::setApp("VESK");
    app::AppIdentity::setOsVersion("Debian GNU/Linux 12");
    auto &device = app::DeviceContext::current();
    device.deviceName = "Test-Mac";
    device.deviceBrand = "Apple";
    device.deviceModel = "MacBookPro18,3";
    // Both properties get an answer, so the load that follows init can run to its end.
    channel->answerValue("tunnel_property", QString("value"));

    test::runTask(controller().initTunnel());
    // Read before settle, so the stage has to be set by the time initTunnel finishes, not by later
    // work.
    EXPECT_EQ(app::BootStage::text(), "26.0");
    settle();

    const QVariantMap init = channel->arguments.first();
    EXPECT_EQ(init.value("app"), "vesk");
    EXPECT_EQ(init.value("device_name"), "test-mac");
    EXPECT_EQ(init.value("device_brand"), "apple");
    EXPECT_EQ(init.value("device_model"), "macbookpro18,3");
    EXPECT_EQ(init.value("device_os_version"), "debian gnu/linux 12");
    // The whole list is compared, which fixes the order: init at index 0, the security version at
    // 1 and the signature at 2, with the arguments at the same indexes.
    EXPECT_EQ(channel->calls, (QStringList{"init", "tunnel_property", "tunnel_property"}));
    EXPECT_EQ(channel->arguments.at(1).value("key"), QString(VpnController::kSecurityVersionKey));
    EXPECT_EQ(channel->arguments.at(2).value("key"), QString(VpnController::kTunnelSignKey));
    const QRegularExpression hex32("^[0-9a-f]{32}$");
    EXPECT_TRUE(hex32.match(QString(VpnController::kSecurityVersionKey)).hasMatch());
    EXPECT_TRUE(hex32.match(QString(VpnController::kTunnelSignKey)).hasMatch());
    // Both keys have the same shape, so the pattern cannot tell them apart; equal keys would ask
    // for one property twice.
    EXPECT_NE(VpnController::kSecurityVersionKey, VpnController::kTunnelSignKey);
}

TEST_F(VpnControllerTest, APropertyAnswerAfterTheControllerWentAwayIsDropped)
{
    channel->hold("tunnel_property");
    // A separate controller rather than the fixture's, because the test has to destroy it while
    // its request is still held.
    auto doomed = std::make_unique<VpnController>(test::vpnDependencies(channel));
    auto waiting = doomed->loadTunnelProperties();
    settle();
    ASSERT_EQ(channel->count("tunnel_property"), 1);
    doomed.reset();
    // The detached load resumes with no controller behind it: it must neither touch it nor ask again.
    ASSERT_TRUE(channel->releaseNext("tunnel_property", ChannelReply::success(QString("late"))));
    settle();
    // A load that went on after the reply would ask for the second property and raise the count to
    // 2.
    EXPECT_EQ(channel->count("tunnel_property"), 1);
}

TEST_F(VpnControllerTest, AccessSetsTheBootStagesAroundTheCallAndKeepsTheAnswer)
{
    std::optional<QString> stageDuringCall;
    // The stage is sampled inside the reply callback, while loadAccess is still waiting. That is
    // the only point where "24.0" can be seen, as the stage is "25.0" once the task has finished.
    channel->answer("access", [&](const QVariantMap &) {
        stageDuringCall = app::BootStage::text();
        return ChannelReply::success(QString("2000"));
    });
    test::runTask(controller().loadAccess());
    EXPECT_EQ(stageDuringCall, QString("24.0"));
    EXPECT_EQ(app::BootStage::text(), "25.0");
    EXPECT_EQ(controller().accessCode(), QString("2000"));
}

TEST_F(VpnControllerTest, AccessAnsweredWithNullInPacketTunnelModeLeavesTheCodeNull)
{
    setPacketTunnelMode(true);
    // A success reply holding null: the code must stay nullopt and not turn into an empty text.
    channel->answerValue("access", QVariant());
    test::runTask(controller().loadAccess());
    EXPECT_EQ(controller().accessCode(), std::nullopt);
}

// --- Failed calls: null, except "get_status", which raises ---

enum class Failure { HostError, NotImplemented, Raised, NoChannel };

struct FailureCase {
    const char *name;
    Failure failure;
};

// Runs each body once for every kind of failure. script() prepares the channel for the kind, and
// subject() picks the controller that goes with it.
class FailedCalls : public VpnControllerTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void script(const QString &method)
    {
        switch (GetParam().failure) {
        case Failure::HostError:
            channel->answerError(method, "xpc_connection_error", "Failed to get XPC proxy");
            break;
        case Failure::NotImplemented:
            channel->answerNotImplemented(method);
            break;
        case Failure::Raised:
            // The return type is spelled out because a body that only throws would be deduced as
            // returning void.
            channel->answer(method, [](const QVariantMap &) -> ChannelReply { throw std::runtime_error("broken"); });
            break;
        // Nothing to script: this kind uses a controller that was given no channel at all.
        case Failure::NoChannel:
            break;
        }
    }
    // For NoChannel the controller is built on the first call and kept, so repeated calls see the
    // same state. The fixture's channel still exists then but records nothing, which lets the
    // print checks run unchanged for every kind.
    VpnController &subject()
    {
        if (GetParam().failure != Failure::NoChannel)
            return controller();
        if (!m_orphan)
            m_orphan = std::make_unique<VpnController>(test::vpnDependencies(nullptr));
        return *m_orphan;
    }
    std::unique_ptr<VpnController> m_orphan;
};

TEST_P(FailedCalls, AreReadAsNullAndOnlyHostErrorsArePrinted)
{
    for (const char *method : {"access", "get_tunnel_version", "tunnel_property", "init"})
        script(method);
    // Printing itself succeeds, so each printed line stems from one of the failures scripted
    // above.
    channel->answerValue("print", QVariant());
    auto &vpn = subject();

    test::runTask(vpn.loadAccess());
    EXPECT_EQ(vpn.accessCode(), std::nullopt);
    EXPECT_EQ(test::runTask(vpn.fetchTunnelVersion()), std::nullopt);
    EXPECT_EQ(test::runTask(vpn.fetchTunnelProperty("k")), std::nullopt);
    // Init swallows its own failure as well as those of the properties it loads afterwards.
    EXPECT_NO_THROW(test::runTask(vpn.initTunnel()));
    settle();
    EXPECT_TRUE(vpn.securityVersion().isEmpty());

    QStringList printed;
    // Names and arguments are recorded at the same index, so the position of a print call also
    // finds its message.
    for (qsizetype i = 0; i < channel->calls.size(); ++i)
        if (channel->calls.at(i) == "print")
            printed.append(channel->arguments.at(i).value("message").toString());
    if (GetParam().failure == Failure::HostError) {
        EXPECT_EQ(printed.first(), "access: PlatformException(xpc_connection_error, Failed to get XPC proxy)");
        EXPECT_TRUE(printed.contains("init: PlatformException(xpc_connection_error, Failed to get XPC proxy)"));
        // Six also shows that init loads the properties after its own call has failed, and that
        // the load asks for the second one although the first failed.
        EXPECT_EQ(printed.size(), 6) << "access, version, property, init and the two properties of the load";
    } else {
        EXPECT_TRUE(printed.isEmpty()) << "only an error reply of the host is printed";
    }
}

TEST_P(FailedCalls, GetStatusRaisesAndRefreshKeepsTheStateWithoutFallback)
{
    script("get_status");
    auto &vpn = subject();
    // The direct call lets the failure through in all four kinds, a missing channel included,
    // whereas refreshStatus below absorbs it.
    EXPECT_ANY_THROW(test::runTask(vpn.invokeVpnChannel("get_status")));

    vpn.setTunneled(true);
    test::runTask(vpn.refreshStatus());
    EXPECT_TRUE(vpn.tunneled()) << "a failed status keeps what was known";
    // The first argument asks for a notification and the second is the fallback, which here
    // replaces the true kept by the refresh before.
    test::runTask(vpn.refreshStatus(false, false));
    EXPECT_FALSE(vpn.tunneled()) << "unless the caller gave a fallback";
    settle();
    EXPECT_EQ(channel->count("print"), 0) << "a failed status is not printed";
}

INSTANTIATE_TEST_SUITE_P(Vpn, FailedCalls,
                         ::testing::Values(FailureCase{"host_error", Failure::HostError},
                                           FailureCase{"not_implemented", Failure::NotImplemented},
                                           FailureCase{"raised", Failure::Raised},
                                           FailureCase{"no_channel", Failure::NoChannel}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Before the first connection the helper is not installed and every call that needs it is refused: the
// host's terminal reads one line of information for all of them, while any other refusal keeps its own line.
TEST_F(VpnControllerTest, AMissingHelperIsSaidOnceAsInformation)
{
    // The missing helper and the init failure below share one error code, so only the message text
    // can tell them apart.
    const QString missing = QStringLiteral("Helper connection error. Helper is not installed");
    for (const char *method : {"access", "get_tunnel_version", "tunnel_property", "get_status"})
        channel->answerError(method, "xpc_connection_error", missing);
    channel->answerError("init", "xpc_connection_error", "Failed to get XPC proxy");
    channel->answerValue("print", QVariant());
    auto &vpn = controller();
    test::runTask(vpn.loadAccess());
    test::runTask(vpn.fetchTunnelVersion());
    test::runTask(vpn.fetchTunnelProperty("k"));
    // A Qt message handler is a plain function pointer and its lambda cannot capture, so the list
    // has to be static. It is cleared because a static list outlives a single run of the test.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
        logged.append(line);
    });
    // A second round of refusals after the notice was already given: neither access nor the status
    // may now write the refusal to the log.
    test::runTask(vpn.loadAccess());
    test::runTask(vpn.refreshStatus());
    test::runTask(vpn.initTunnel());
    settle();
    // Restored before the checks, so that messages from here on go where they went before the
    // test.
    qInstallMessageHandler(previous);
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(missing)) << "logged: " << line.toStdString();
    QStringList printed;
    for (qsizetype i = 0; i < channel->calls.size(); ++i)
        if (channel->calls.at(i) == "print")
            printed.append(channel->arguments.at(i).value("message").toString());
    // Seven refusals carry the missing-helper text: three calls in the first round, then access,
    // the status and the two properties loaded after init. Together they may produce this line
    // once.
    EXPECT_EQ(printed.count(QStringLiteral("Info: the VPN helper is not installed yet; the first connection installs it")), 1)
        << printed.join("\n").toStdString();
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(missing)) << line.toStdString();
    EXPECT_TRUE(printed.contains("init: PlatformException(xpc_connection_error, Failed to get XPC proxy)"))
        << "another connection failure is still printed as one";
}

TEST_F(VpnControllerTest, AFailedPrintIsNotPrintedAgain)
{
    // If a failed print were reported like other failures, each report would fail and cause the
    // next. The exact call list shows that it ends after one print.
    channel->answerError("print", "broken", "print failed");
    channel->answerError("access", "timeout", "Helper did not respond in time");
    test::runTask(controller().loadAccess());
    settle();
    EXPECT_EQ(channel->calls, (QStringList{"access", "print"}));
    EXPECT_EQ(channel->lastArguments("print").value("message"),
              "access: PlatformException(timeout, Helper did not respond in time)");
}

TEST_F(VpnControllerTest, GetStatusRaisesTheHostsError)
{
    channel->answerError("get_status", "timeout", "late");
    // Caught by hand because the kind, code and message of the error are examined, not just its
    // type.
    try {
        test::runTask(controller().invokeVpnChannel("get_status"));
        // Reached only if nothing was thrown; without it a call that succeeded would pass the test
        // unnoticed.
        FAIL() << "expected an error";
    } catch (const app::VpnChannelError &e) {
        EXPECT_EQ(e.kind(), app::VpnChannelError::Kind::Platform);
        EXPECT_EQ(e.code(), "timeout");
        EXPECT_EQ(e.message(), "late");
    }
}

// --- refreshStatus ---

enum class Reply { True, False, Null, Text, Error };

struct StatusCase {
    const char *name;
    bool packetTunnel;
    Reply reply;
    bool before;
    // Empty means that the caller gave no fallback, which differs from a fallback of false.
    std::optional<bool> fallback;
    bool after;
};

class RefreshStatus : public VpnControllerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RefreshStatus, ReadsTheReplyByTheBackEnd)
{
    const StatusCase &c = GetParam();
    setPacketTunnelMode(c.packetTunnel);
    switch (c.reply) {
    case Reply::True:
        channel->answerValue("get_status", true);
        break;
    case Reply::False:
        channel->answerValue("get_status", false);
        break;
    case Reply::Null:
        channel->answerValue("get_status", QVariant());
        break;
    case Reply::Text:
        // Text that spells true is not a boolean. With the helper it counts as null, with the
        // packet tunnel as a failed call.
        channel->answerValue("get_status", QString("true"));
        break;
    case Reply::Error:
        channel->answerError("get_status", "xpc_connection_error", "gone");
        break;
    }
    // Where a reply or fallback is meant to change the flag, the row starts from the opposite
    // value, so an ignored answer cannot pass.
    controller().setTunneled(c.before);
    test::runTask(controller().refreshStatus(false, c.fallback));
    EXPECT_EQ(controller().tunneled(), c.after);
}

// The back end decides what null means. With the helper it is no answer, so the fallback applies
// or the old value stays: before true with fallback false ends false, and without a fallback ends
// true. With the packet tunnel null is an answer and means down, so before true with fallback true
// still ends false. An error, or text from the packet tunnel, keeps the old value unless there is
// a fallback.
INSTANTIATE_TEST_SUITE_P(
    Vpn, RefreshStatus,
    ::testing::Values(StatusCase{"helper_true", false, Reply::True, false, std::nullopt, true},
                      StatusCase{"helper_false", false, Reply::False, true, std::nullopt, false},
                      StatusCase{"helper_null_keeps", false, Reply::Null, true, std::nullopt, true},
                      StatusCase{"helper_null_takes_fallback", false, Reply::Null, true, false, false},
                      StatusCase{"helper_text_counts_as_null", false, Reply::Text, false, std::nullopt, false},
                      StatusCase{"helper_text_takes_fallback", false, Reply::Text, false, true, true},
                      StatusCase{"helper_error_keeps", false, Reply::Error, true, std::nullopt, true},
                      StatusCase{"helper_error_takes_fallback", false, Reply::Error, true, false, false},
                      StatusCase{"tunnel_true", true, Reply::True, false, std::nullopt, true},
                      StatusCase{"tunnel_null_is_false", true, Reply::Null, true, std::nullopt, false},
                      StatusCase{"tunnel_null_ignores_fallback", true, Reply::Null, true, true, false},
                      StatusCase{"tunnel_text_fails_and_keeps", true, Reply::Text, true, std::nullopt, true},
                      StatusCase{"tunnel_text_fails_to_fallback", true, Reply::Text, true, false, false},
                      StatusCase{"tunnel_error_keeps", true, Reply::Error, true, std::nullopt, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(VpnControllerTest, RefreshNotifiesOnlyWhenAskedEvenWhenTheCallFails)
{
    // The call fails on purpose: a notification that was asked for has to go out on this path too,
    // even though the state does not change.
    channel->answerError("get_status", "timeout", "late");
    QSignalSpy changed(&controller(), &app::Listenable::changed);
    test::runTask(controller().refreshStatus());
    EXPECT_EQ(changed.count(), 0);
    test::runTask(controller().refreshStatus(true));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(VpnControllerTest, StartupRefreshOfATunnelThatIsUpMarksItConnectedAndProbes)
{
    channel->answerValue("get_status", true);
    QSignalSpy changed(&controller(), &app::Listenable::changed);
    // The fallback is the current flag, read before the call starts, and the last argument marks
    // the refresh as the one at startup. Since the first argument is false, the single change
    // signal counted below does not come from the refresh's own notification.
    test::runTask(controller().refreshStatus(false, controller().tunneled(), true));
    settle();
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Verified);
    EXPECT_TRUE(controller().isVerified());
    EXPECT_EQ(changed.count(), 1) << "the probe, which is off, counts the tunnel as carrying traffic";
}

TEST_F(VpnControllerTest, StartupRefreshOfATunnelThatIsDownStartsNoProbe)
{
    channel->answerValue("get_status", false);
    QSignalSpy changed(&controller(), &app::Listenable::changed);
    // The same arguments as in the case before, but the reply is false. No notification was asked
    // for, so a signal here would point to a probe that should not have started.
    test::runTask(controller().refreshStatus(false, controller().tunneled(), true));
    settle();
    EXPECT_EQ(controller().connected(), app::Verification::Pending);
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
