// The routing choice as the settings screens see it and the split rules it sends, against the scripted
// channel.
#include <QJsonArray>
#include <QJsonDocument>

#include "core/config/remote_config.h"
#include "simulated_host.h"
#include "support/run_task.h"
#include "vpn_controller_fixture.h"

namespace mirrow::test {
namespace {

using app::VpnController;

// Drives the controller's routing choice from the remote configuration, the stored preferences and
// the setters, and checks the mode key, the flags and the catalogue that result, as well as the
// rules sent to the host. A test changes the configuration first and then calls the controller's
// apply method, which takes it over. The configuration is a process-wide singleton, so the fixture
// resets it on both sides of a test. The tests of the rules count channel calls, because an
// unchanged text must not be sent twice.
class RoutingTest : public VpnControllerTest {
protected:
    RoutingTest() { app::RemoteConfig::instance().reset(); }
    ~RoutingTest() override { app::RemoteConfig::instance().reset(); }
    void applyModes(const char *routingModes)
    {
        // The modes go straight into the derived values. Text that does not parse as a JSON object
        // becomes an empty object here, so a typing error in a test would look like a
        // configuration without split kinds.
        app::RemoteConfig::instance().derived().routingModes = QJsonDocument::fromJson(routingModes).object();
        controller().applySplitModeConfig();
        settle();
    }
    QStringList catalogueKeys()
    {
        QStringList keys;
        for (const auto &entry : controller().routeModeCatalogue())
            keys.append(entry.key);
        return keys;
    }

    SimulatedHost host{*channel};
};

TEST_F(RoutingTest, TheFlagsFollowTheConfiguredSplitKinds)
{
    // The domain kind decides whether splitting is available: the first row has it with apps off,
    // the third lacks it with apps on. Letter case does not matter, so "ON" and "Dynamic" count
    // like their lower-case forms. The one configurable row is the one with the dynamic domain
    // kind.
    const struct {
        const char *modes;
        bool available, apps, isDefault, domains, dynamic, configurable;
    } cases[] = {
        {R"({"split_app":false,"split_domain":"fixed"})", true, false, true, true, false, false},
        {R"({"split_app":"ON","split_domain":"Dynamic"})", true, true, false, true, true, true},
        {R"({"split_app":true,"split_domain":"off"})", false, true, true, false, false, false},
    };
    EXPECT_TRUE(controller().settings().splitFlags().value("split_domain_mode_dynamic")) << "every kind before a configuration";
    for (const auto &c : cases) {
        applyModes(c.modes);
        const auto &flags = controller().settings().splitFlags();
        EXPECT_EQ(flags.value("split_mode_available"), c.available) << c.modes;
        EXPECT_EQ(flags.value("split_app_mode_enabled"), c.apps) << c.modes;
        EXPECT_EQ(flags.value("split_mode_default"), c.isDefault) << c.modes;
        EXPECT_EQ(flags.value("split_domain_mode_enabled"), c.domains) << c.modes;
        EXPECT_EQ(flags.value("split_domain_mode_dynamic"), c.dynamic) << c.modes;
        EXPECT_EQ(flags.value("split_mode_configurable"), c.configurable) << c.modes;
    }
}

TEST_F(RoutingTest, SplitRoutingSwitchedOffMeansGlobalWhateverIsStored)
{
    // The stored choice asks for split routing, so the global answer below has to come from the
    // configuration.
    setPreference("globalMode", false);
    applyModes(R"({"split_domain":"off"})");
    EXPECT_TRUE(controller().isGlobalMode());
    EXPECT_EQ(controller().routeModeKey(), "global_tun");
}

TEST_F(RoutingTest, ModeKeysAndTheCatalogueFollowTheBackEndAndTheScope)
{
    EXPECT_EQ(controller().routeModeKey(), "global_tun");
    EXPECT_EQ(catalogueKeys(), (QStringList{"global_tun", "global_proxy", "split_proxy_domain_included",
                                            "split_proxy_domain_excluded"}));
    test::runTask(controller().setGlobalMode(false));
    EXPECT_EQ(controller().routeModeKey(), "split_proxy") << "the filter was chosen while routing was global";
    test::runTask(controller().setSplitFilter("domain_included"));
    EXPECT_EQ(controller().routeModeKey(), "split_proxy_domain_included") << "split routing uses the local proxy";
    EXPECT_TRUE(controller().isProxyMode());
    // The setters must write both choices to the preferences as well as change the controller's
    // state.
    EXPECT_EQ(preferences->prefsGetBool("globalMode"), false);
    EXPECT_EQ(preferences->prefsGetString("splitModeFilter").value_or(""), "domain_included");

    // The fixed kind keeps all four entries and changes how they are offered: entry 2 stays
    // available under the plain split_proxy text, entry 3 is still listed but unavailable.
    applyModes(R"({"split_domain":"fixed"})");
    const auto catalogue = controller().routeModeCatalogue();
    ASSERT_EQ(catalogue.size(), 4);
    EXPECT_EQ(catalogue[2].available, true);
    EXPECT_EQ(catalogue[2].defaultTranslationKey.value_or(""), "split_proxy");
    EXPECT_EQ(catalogue[3].available, false) << "the excluded filter needs the dynamic kind";
    EXPECT_EQ(controller().splitFilter(), "domain_included");
}

TEST_F(RoutingTest, PacketTunnelModeOffersItsOwnMethod)
{
    setPacketTunnelMode(true);
    // There is a single global method here, where the list in the test above has a tunnel and a
    // proxy variant.
    EXPECT_EQ(catalogueKeys(), (QStringList{"global_net_ext", "split_net_ext_domain_included",
                                            "split_net_ext_domain_excluded"}));
    test::runTask(controller().setGlobalMode(false));
    // Unlike in the test above, choosing split routing does not bring in the local proxy.
    EXPECT_FALSE(controller().isProxyMode());
    EXPECT_EQ(controller().routeModeKey(), "split_net_ext_domain_included");
}

TEST_F(RoutingTest, AFilterOfAKindNoLongerOfferedFallsBackToGlobalRouting)
{
    setPreference("globalMode", false);
    // An app filter is stored while the configuration below offers only domain splitting. The
    // filter is dropped, and the fallback to global routing is written back: the preference set to
    // false above reads true at the end.
    setPreference("splitModeFilter", QString("apps_included"));
    applyModes(R"({"split_app":false,"split_domain":"dynamic"})");
    EXPECT_EQ(controller().chosenSplitFilter(), "");
    EXPECT_TRUE(controller().isGlobalMode());
    EXPECT_EQ(preferences->prefsGetBool("globalMode"), true);
}

TEST_F(RoutingTest, SplitRulesAreSentWhenTheyChangeAndOnlyThen)
{
    test::runTask(controller().setGlobalMode(false));
    app::RemoteConfig::Values values;
    values.insert("split_routing_domain_included_rules", QString("srv"));
    app::RemoteConfig::instance().replace(values);

    // This is a reference to the controller's own rules, so the insert and the reset below change
    // what the controller works with.
    QJsonObject &rules = controller().splitRouteRules();
    EXPECT_TRUE(preferences->prefsGetString("splitRouteRules").has_value()) << "the defaults are stored at first read";
    test::runTask(controller().pushSplitRules());
    // The first group cannot match, because it wants a line start right after a hyphen; it is what
    // the default rule alone gives. The service's text joins it as an alternative, so only srv has
    // an effect.
    EXPECT_EQ(channel->lastArguments("set_rules").value("rules"), "((?:-^-^-))|(srv)");
    EXPECT_EQ(channel->lastArguments("set_cidr_rules").value("cidrRules"), "");
    test::runTask(controller().pushSplitRules());
    // The second push found both texts equal to the ones already sent, so each count stays at 1.
    EXPECT_EQ(channel->count("set_rules"), 1);
    EXPECT_EQ(channel->count("set_cidr_rules"), 1);

    rules.insert("split_proxy_domain_included",
                 QJsonArray{QJsonObject{{"name", "default"}}, QJsonObject{{"aliasURL", QJsonArray{"8.8.8.8"}}}});
    test::runTask(controller().pushSplitRules());
    EXPECT_EQ(channel->count("set_rules"), 1) << "the expression did not change";
    EXPECT_EQ(channel->lastArguments("set_cidr_rules").value("cidrRules"), "8.8.8.8/32");

    // Saved rules come back from the preference; with the tunnel up the user hears they apply later.
    test::runTask(controller().saveSplitRouteRules());
    // Emptying the rules in memory shows that the two counted next, the default rule and the
    // address, were read from the preference.
    rules = QJsonObject();
    EXPECT_EQ(controller().loadSplitRouteRules().value("split_proxy_domain_included").toArray().size(), 2);
}

TEST_F(RoutingTest, TheConnectionTestConfigurationSendsChangedRulesWhileDownInSplitRouting)
{
    test::runTask(controller().setGlobalMode(false));
    app::RemoteConfig::Values values;
    values.insert("internet_test_status", QString(R"({"status":"1","domains":["http://a.test/"]})"));
    app::RemoteConfig::instance().replace(values);
    controller().applyInternetTestConfig();
    settle();
    EXPECT_TRUE(controller().settings().probeEnabled());
    EXPECT_EQ(controller().settings().testDomains(), QStringList{"http://a.test/"});
    // The test does not call pushSplitRules itself; applying the configuration is what leads to
    // this push.
    EXPECT_EQ(channel->count("set_rules"), 1);

    values.insert("internet_test_status", QString("not json"));
    app::RemoteConfig::instance().replace(values);
    controller().applyInternetTestConfig();
    EXPECT_TRUE(controller().settings().probeEnabled()) << "a bad value keeps the last good settings";
}

}  // namespace
}  // namespace mirrow::test
