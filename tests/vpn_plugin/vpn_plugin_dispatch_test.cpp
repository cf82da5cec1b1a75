// The plug-in's dispatch: its order against the channel's method table, the remembered arguments, the
// start error codes, and a call that travels the real channel.
#include "binary_messenger.h"
#include "channels/vpn_channel_contract.h"
#include "plugin_fixture.h"
#include "plugin_registry.h"
#include "support/case_names.h"

using namespace mirrow;
using namespace mirrow::test;
using namespace std::chrono_literals;
using host::RememberedArguments;
using host::TunnelError;
using host::VPNPlugin;

namespace {

// Whole lists are compared, so a method that is missing, added or out of place on either side
// fails the test.
TEST(VpnPluginDispatch, TestsTheNamesInTheChannelsOrder)
{
    QStringList contract;
    for (const auto &method : channels::vpnMethods())
        contract.append(method.name);
    EXPECT_EQ(VPNPlugin::dispatchOrder(), contract);
}

// No error stands for a tunnel that started, and its code is "0".
struct StartCodeCase {
    std::optional<TunnelError> error;
    QString code;
};

class StartCodes : public ::testing::TestWithParam<StartCodeCase> {};

// The code depends on the domain as well as the number: 2 gives "2005" in NEVPNErrorDomain but
// "2006" in OtherDomain.
TEST_P(StartCodes, MapEachStartOutcome) { EXPECT_EQ(VPNPlugin::tunnelErrorCode(GetParam().error), GetParam().code); }

// "2006" is both the code for number 6 and the answer for errors from other domains, whatever
// their number.
INSTANTIATE_TEST_SUITE_P(Table, StartCodes,
                         ::testing::Values(StartCodeCase{std::nullopt, "0"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 1, ""}, "2008"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 2, ""}, "2005"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 3, ""}, "2009"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 4, ""}, "2010"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 5, ""}, "2011"},
                                           StartCodeCase{TunnelError{"NEVPNErrorDomain", 6, ""}, "2006"},
                                           StartCodeCase{TunnelError{"com.quenlark.test", -1, "VPN Manager not found"},
                                                         "2006"},
                                           StartCodeCase{TunnelError{"OtherDomain", 2, ""}, "2006"}),
    testsupport::namedBy([](const StartCodeCase &c) {
        // The success row has no error to take a name from, and reading the empty optional would
        // be undefined, so it gets a fixed name.
        return c.error ? c.error->domain.toStdString() + " " + std::to_string(c.error->code) : std::string("no_error");
    }));

using Text = RememberedArguments::Text;

// The check sees the state after the last call, so a case shows both what that call stored and
// what it left alone from the earlier ones.
struct RememberCase {
    const char *name;
    // Calls made in order, each answered before the next.
    QList<std::pair<QString, QVariant>> calls;
    std::function<void(const RememberedArguments &)> check;
};

class Remembering : public VpnPluginFixture, public ::testing::WithParamInterface<RememberCase> {};

// The loop does not wait for answers, and the memory is read straight after it. Arguments must
// therefore be stored while handleMethodCall runs, whether or not the helper ever replies.
TEST_P(Remembering, KeepsTheLastCallsValuesAndForgetsLeftOutKeys)
{
    makePlugin(Backend::Helper);
    // With "access" unanswered the helper does not become ready, so the calls stay pending and the
    // check depends on the channel's arguments alone.
    helper.server().editScript([](auto &s) { s.silent = {"access"}; });
    for (const auto &[method, arguments] : GetParam().calls)
        call(method, arguments);
    GetParam().check(plugin->remembered());
    // Lets time-outs still pending run out before the plug-in is torn down.
    clock->advance(30s);
}

// A call replaces the whole set of keys its method owns and leaves other methods' keys alone. An
// argument map that cannot be read, such as one with the number 7 for uid, counts as a call with
// every key left out.
INSTANTIATE_TEST_SUITE_P(
    Calls, Remembering,
    ::testing::Values(
        RememberCase{"HiveWithoutHiveIsStillRemembered",
                     {{"set_hive", QVariantMap{{"ip", "1.2.3.4"}, {"port", "443"}, {"hive", "h"}}},
                      {"set_hive", QVariantMap{{"ip", "5.6.7.8"}, {"port", "80"}}}},
                     [](const RememberedArguments &r) {
                         // The second call lacks the hive, and the helper would be sent nothing
                         // for it. Its address and port still replace the old ones, and the old
                         // hive "h" is dropped rather than paired with them.
                         EXPECT_EQ(r.ip, Text("5.6.7.8"));
                         EXPECT_EQ(r.port, Text("80"));
                         EXPECT_EQ(r.hive, std::nullopt);
                     }},
        RememberCase{"OnLeftOutKeysAreForgotten",
                     {{"on", QVariantMap{{"tlsMode", "7"}, {"dnsMode", "doh"}, {"useProxy", "1"}}},
                      {"on", QVariantMap{{"dnsMode", ""}}}},
                     [](const RememberedArguments &r) {
                         // The earlier "7" must not survive, because a later replay would then
                         // send a mode the last call did not ask for. Absent and empty are
                         // different states, as the next check shows.
                         EXPECT_EQ(r.tlsMode, std::nullopt);
                         EXPECT_EQ(r.dnsMode, Text("")) << "an empty text is a value";
                         EXPECT_FALSE(r.useProxy);
                     }},
        RememberCase{"UnreadableArgumentsClearTheMethodsKeys",
                     {{"set_token", QVariantMap{{"app", "a"}, {"uid", "u"}, {"token", "t"}, {"device", "d"}, {"version", "v"}}},
                      {"set_token", QVariantMap{{"app", "a"}, {"uid", 7}}}},
                     [](const RememberedArguments &r) { EXPECT_FALSE(r.app || r.uid || r.token || r.device || r.version); }},
        RememberCase{"InitKeepsItsOwnAppApartFromTheSessions",
                     {{"set_token", QVariantMap{{"app", "session-app"}}}, {"init", QVariantMap{{"app", "device-app"}}}},
                     [](const RememberedArguments &r) {
                         // Both methods use the key "app", but the values land in separate fields,
                         // so the later init does not overwrite the session's.
                         EXPECT_EQ(r.app, Text("session-app"));
                         EXPECT_EQ(r.deviceApp, Text("device-app"));
                     }},
        RememberCase{"StunAndStatusRememberNothing",
                     {{"set_rules", QVariantMap{{"rules", "r"}}}, {"get_stun_ip", QVariantMap{{"port", "1"}}},
                      {"get_status", QVariant()}, {"tunnel_property", QVariantMap{{"key", "k"}}}},
                     [](const RememberedArguments &r) {
                         // The rules outlive the three calls after them, and the port given to
                         // get_stun_ip does not end up in the port that belongs to set_hive. The
                         // "key" of tunnel_property is kept as the property.
                         EXPECT_EQ(r.rules, Text("r"));
                         EXPECT_EQ(r.port, std::nullopt);
                         EXPECT_EQ(r.property, Text("k"));
                     }}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(VpnChannelRegistration, ServesCallsOnTheChannelAndNamesTheRegistrarAfterIt)
{
    VpnPluginFixture::settle();
    // Locals are destroyed in reverse order, so the plug-in goes before the core, the messenger
    // and the registry declared above it. The tunnel manager is given a pointer to the core, which
    // therefore has to live longer.
    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    QTemporaryDir data;
    host::CoreLibrary core;
    host::VPNPlugin::Parts parts;
    parts.backend = channels::TunnelBackend::PacketTunnel;
    parts.vpn = host::VPNManager::create(host::TunnelProviderSystem::create({data.path(), QString()}), &core,
                                         QStringLiteral("com.quenlark.test"));
    // The install folder lies inside the temporary folder, which keeps the test apart from a
    // helper installed on the machine.
    host::HelperSettings settings;
    settings.installFolder = data.filePath("install");
    parts.helper = std::make_unique<host::HelperClient>(host::ZPQXPC("1.2.0", "12", settings), kDylib);
    VPNPlugin plugin(std::move(parts));
    // Registration gives the plug-in its channel, and the assertion below stops the test if it did
    // not.
    host::registerVpnChannel(registry.registrarFor("com.quenlark.app/vpn"), plugin);
    ASSERT_TRUE(plugin.methodChannel());

    // This is the app's end: a second channel object with the same name on the same messenger, so
    // calls go through the messenger instead of straight into the plug-in.
    engine::MethodChannel app(&messenger, "com.quenlark.app/vpn");
    std::optional<engine::MethodResult> repair;
    std::optional<engine::MethodResult> unknown;
    app.invokeMethod("repair_network", QVariant(), [&](const engine::MethodResult &r) { repair = r; });
    app.invokeMethod("reboot", QVariant(), [&](const engine::MethodResult &r) { unknown = r; });
    // Both calls are under way together, and the wait ends only when both have replied, in
    // whichever order.
    ASSERT_TRUE(spinUntil([&] { return repair && unknown; }));
    // No fake helper runs in this test, so in packet-tunnel mode this success comes without one.
    EXPECT_EQ(repair->value.toString(), "0");
    EXPECT_TRUE(unknown->isNotImplemented());
    EXPECT_EQ(registry.registrationOrder(), QStringList{"com.quenlark.app/vpn"});
}

}  // namespace

namespace {

// A bundle laid out as the build lays it out, with or without the tunnel extension's descriptor.
struct BundleCase {
    const char *name;
    bool withExtension;
    channels::TunnelBackend backend;
};

class BundleModes : public ::testing::TestWithParam<BundleCase> {};

// The test changes the bundle after the plug-in is made and expects the same mode as before, so
// the mode may be decided once and not looked up per call.
TEST_P(BundleModes, TheExtensionsDescriptorFixesTheModeForTheWholeRun)
{
    QTemporaryDir bundle;
    const QString appDir = bundle.filePath("Contents/MacOS");
    // The plug-in is given only the MacOS folder and has to find PlugIns beside it, so both
    // folders must lie under the same Contents.
    QDir().mkpath(appDir);
    QDir().mkpath(bundle.filePath("Contents/PlugIns"));
    const QString descriptor = bundle.filePath("Contents/PlugIns/PacketTunnel.appex");
    // ASSERT_TRUE needs a function that returns nothing, and on failure it leaves only this
    // lambda, not the test around it.
    const auto writeDescriptor = [&] {
        QFile file(descriptor);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"socket": "tunnel.sock"})");
    };
    // The descriptor has to be in place before forBundle, which settles the mode.
    if (GetParam().withExtension)
        writeDescriptor();
    auto plugin = VPNPlugin::forBundle(appDir);
    EXPECT_EQ(plugin->backend(), GetParam().backend);
    // The bundle has no core of its own: the helper is told the installation's.
    EXPECT_EQ(plugin->helper().dylib(), host::CoreLibrary::installedPath());

    // Adding or removing the extension later changes nothing for this plug-in.
    if (GetParam().withExtension)
        QFile::remove(descriptor);
    else
        writeDescriptor();
    EXPECT_EQ(plugin->backend(), GetParam().backend);
}

INSTANTIATE_TEST_SUITE_P(Bundles, BundleModes,
                         ::testing::Values(BundleCase{"WithExtension", true, channels::TunnelBackend::PacketTunnel},
                                           BundleCase{"WithoutExtension", false, channels::TunnelBackend::Helper}),
                         [](const auto &test) { return std::string(test.param.name); });

}  // namespace
