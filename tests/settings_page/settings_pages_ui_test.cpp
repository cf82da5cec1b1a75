// The settings page, the routing mode page and the split-rules editor with the real root view and router,
// over a controller on a simulated host, once per skin: what each row shows, what a change of mode calls and
// logs, the explanation popup's count, and the editor's rules as they are stored and pushed.
#include "nodes_page/page_fixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "core/analytics/analytics_service.h"
#include "observability/observability_fakes.h"
#include "support/fake_chosen_node.h"
#include "support/server_texts.h"
#include "support/tooltip_check.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/settings_page/settings_page.h"
#include "ui/settings_page/split_rule_list.h"
#include "ui/settings_page/split_rules_editor.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/kit_vpn_presenter.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "vpn/simulated_host.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_presenter.h"

namespace mirrow::test {
namespace {

using app::VpnController;

// The two mode keys of the helper back end serve three purposes here: the suffix of a row's object
// name after "routingMode_", the value logged with routing_mode_change, and the member of the
// stored splitRouteRules object that holds that mode's rules.
const QString kIncluded = QStringLiteral("split_proxy_domain_included");
const QString kExcluded = QStringLiteral("split_proxy_domain_excluded");

// A test first writes its preferences, then calls startWith() to build the controller and the root
// view, then opens a page and works its widgets. Calls to the VPN host go to the scripted channel,
// so a test can count them and read their arguments.
class SettingsAndRoutingPagesTest : public PageFixture {
protected:
    void SetUp() override
    {
        // A service with the recording client, registered by the fixture.
        runTask(app::initAnalyticsPlatform());
        analytics = std::make_shared<app::AnalyticsService>();
        PageFixture::SetUp();
        // The controller looks up the public address while the tunnel is down: only a closed local port.
        writeSettings({{"publicIp/echo_url", "https://127.0.0.1:9"},
                       {"publicIp/country_url", "https://127.0.0.1:9"},
                       {"publicIp/summary_url", "https://127.0.0.1:9"},
                       {"publicIp/stun_servers", "127.0.0.1:9"}});
        // Pins the back end to the helper, so the rows don't depend on the machine the test runs
        // on. startWith() sets it again from its own argument.
        VpnController::overridePacketTunnelPresent(false);
    }

    // The order matters: calls in flight are answered first, then the widgets go, then the
    // controller they use, and the overrides are lifted last.
    void TearDown() override
    {
        // The wait ends when the unanswered calls equal the silent ones. Waiting for zero would
        // run into the time limit as soon as one call is meant to stay silent.
        spinUntil([&] { return channel->unanswered() == channel->silentCount(); });
        root.reset();
        // Widgets queued with deleteLater() are destroyed here, while the controller still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vpn.reset();
        VpnController::overridePacketTunnelPresent(std::nullopt);
        app::resetAnalyticsPlatform();
        PageFixture::TearDown();
    }

    // The controller comes after the preferences a test sets, as at a start.
    void startWith(const char *splitDomain, bool packetTunnel = false)
    {
        // The back end and the split kinds are set before the controller is built and before
        // applySplitModeConfig(), so neither works from the values of an earlier start.
        VpnController::overridePacketTunnelPresent(packetTunnel);
        app::RemoteConfig::instance().derived().routingModes =
            QJsonObject{{"split_app", false}, {"split_domain", QString::fromLatin1(splitDomain)}};
        // The kit's presenter, as the program's controller has it.
        vpn = std::make_shared<VpnController>(vpnDependencies(channel, noChosenNode(), app::kitVpnPresenter()));
        auto &locator = app::ServiceLocator::instance();
        // A test that loops over cases calls this several times with the same locator. From the
        // second start on a controller is already registered, so it is replaced.
        if (locator.isRegistered<VpnController>())
            locator.replaceSingleton<VpnController>(vpn);
        else
            locator.registerSingleton<VpnController>(vpn);
        vpn->applySplitModeConfig();
        startRoot();
    }
    // The type held by the variant picks the setter: false is stored as a bool, 3 as an int, and a
    // JSON literal as a string. Anything else, a double for instance, would be stored as text.
    void setPreference(const QString &key, const QVariant &value)
    {
        if (value.typeId() == QMetaType::Bool)
            runTask(preferences->prefsSetBool(key, value.toBool()));
        else if (value.typeId() == QMetaType::Int)
            runTask(preferences->prefsSetInt(key, value.toInt()));
        else
            runTask(preferences->prefsSetString(key, value.toString()));
    }
    // Writes the stored choice directly, without a controller, so it belongs before startWith().
    // The filter has no back-end prefix: "domain_included" stands for split_proxy_domain_included
    // on the helper and split_net_ext_domain_included on the packet tunnel.
    void chooseSplit(const QString &filter = QStringLiteral("domain_included"))
    {
        setPreference("globalMode", false);
        setPreference("splitModeFilter", filter);
    }
    app::RoutingModePage *openRoutingMode()
    {
        open("routingMode");
        return waitFor<app::RoutingModePage>();
    }
    // The prefix "routingMode_" is 12 characters long, so "routingMode_global_tun" yields
    // "global_tun". Hidden rows are left out, which also drops those a rebuild has hidden but not
    // yet deleted. The keys keep the order of the child widgets, and the tests compare that order
    // too.
    QStringList modeRows(app::RoutingModePage *page)
    {
        QStringList keys;
        for (QWidget *row : page->findChildren<QWidget *>())
            if (row->objectName().startsWith("routingMode_") && row->isVisible())
                keys.append(row->objectName().mid(12));
        return keys;
    }
    // Keeps the events whose name ends in "_change", in the order they were logged, as name=value:
    // global_mode_change with value 0 becomes "global_mode_change=0". Page views and other events
    // can't disturb the comparison.
    QStringList eventNames()
    {
        QStringList names;
        for (const auto &event : recordingAnalytics()->events)
            if (event.name.endsWith("_change"))
                names.append(event.name + "=" + event.parameters.value("value").toString());
        return names;
    }
    // A rebuild hides the old widgets and deletes them once control returns to the event loop.
    void flush()
    {
        // Settling comes first because it lets the rebuild run and queue its deletions; the next
        // call then carries them out. The other way round, the old widgets would still be found by
        // name.
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Use this where the click rebuilds rows and the test then looks widgets up by name. A pointer
    // to a row taken before the tap may be dangling afterwards, so fetch it again.
    void tap(QWidget *widget)
    {
        click(widget);
        flush();
    }
    app::AppDialog *openDialog() { return waitFor<app::AppDialog>(); }
    // Waits until the dialog is really gone from the root, since a later check for "no dialog"
    // would otherwise find the old one. The ASSERT leaves this helper only; the calling test goes
    // on.
    void closeDialog()
    {
        app::AppDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        click(dialog->button());
        spinUntil([&] { return root->findChildren<app::AppDialog *>().isEmpty(); });
        settle();
    }
    // The section and its editor are read afresh on each try, because the page may create or
    // replace them while the wait runs. The result is null if no editor turned up in time, so
    // callers assert on it.
    app::SplitRulesEditor *editor(app::RoutingModePage *page)
    {
        app::SplitRulesEditor *found = nullptr;
        spinUntil([&] {
            found = page->rulesSection() ? page->rulesSection()->editor() : nullptr;
            return found && found->isVisible();
        });
        return found;
    }
    // setText() replaces whatever a refused entry left in the field, so calls can follow one
    // another without clearing it.
    void typeAndAdd(app::SplitRulesEditor *editor, const QString &text)
    {
        editor->field()->setText(text);
        tap(editor->findChild<QToolButton *>("addRule"));
    }
    QStringList ruleNames(app::SplitRulesEditor *editor)
    {
        QStringList names;
        for (const QJsonValue &rule : editor->rules())
            names.append(rule.toObject().value("name").toString());
        return names;
    }
    // Reads the preference store and not the editor, so it shows what was really saved. With
    // nothing stored, or with text that isn't JSON, the result is an empty object.
    QJsonObject storedRules()
    {
        return QJsonDocument::fromJson(preferences->prefsGetString("splitRouteRules").value_or("{}").toUtf8()).object();
    }
    // A missing label gives an empty string, so a comparison with expected text fails cleanly
    // instead of crashing. The parent widget itself must not be null.
    QString labelText(QWidget *in, const char *name)
    {
        auto *label = in->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    std::shared_ptr<ScriptedVpnChannel> channel = std::make_shared<ScriptedVpnChannel>();
    // Must stay declared after the channel: members are initialised in order of declaration, and
    // this one dereferences the channel.
    SimulatedHost host{*channel};
    std::shared_ptr<VpnController> vpn;
};

TEST_P(SettingsAndRoutingPagesTest, TheSettingsRowsShowTheCurrentValuesAndFollowTheController)
{
    // The list is separated by "|" and deliberately mixes letter cases. "us" is not in it, so the
    // country row is there at first; "fr" later has to match "FR".
    app::RemoteConfig::instance().replace({{"country_setting_hidden", "de|FR"}});
    app::LocaleModel::instance().setChosenCountry("us");
    startWith("dynamic");
    open("setting");
    auto *page = waitFor<app::SettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shell.tours, QStringList{"setting"});
    const bool alias = QString::fromLatin1(GetParam().appId) == "vesk";
    auto *name = page->findChild<QLabel *>("settingRoutingModeName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), app::translate("global_tun_mode"));
    // The label carries its colour in a property. rgba() reads as alpha, red, green, blue, so
    // 0xFFF76525 is opaque with red F7, green 65 and blue 25. Each skin has its own pair: one
    // colour for a global mode, another for a split mode.
    EXPECT_EQ(name->property("colour").value<QColor>().rgba(), alias ? 0xFFF8B500u : 0xFFF76525u);
    for (const char *row : {"settingLanguage", "settingCountry", "settingDevices"})
        EXPECT_NE(page->findChild<QWidget *>(row), nullptr) << row;
    screenshot("settings_page");

    // A change made elsewhere shows at once, in the split colour.
    runTask(vpn->setGlobalMode(false));
    runTask(vpn->setSplitFilter("domain_excluded"));
    flush();
    // Looked up again because the change may have rebuilt the row and deleted the label found
    // earlier.
    name = page->findChild<QLabel *>("settingRoutingModeName");
    EXPECT_EQ(name->text(), app::translate("split_proxy_domain_excluded_mode"));
    EXPECT_EQ(name->property("colour").value<QColor>().rgba(), alias ? 0xFFEB363Au : 0xFF0EBA6Cu);

    // The chosen country in the hidden list, in another letter case: the row goes.
    app::LocaleModel::instance().setChosenCountry("fr");
    flush();
    // The flush before this is needed: a row that is hidden but still waiting for deletion would
    // be found by findChild().
    EXPECT_EQ(page->findChild<QWidget *>("settingCountry"), nullptr);

    click(page->findChild<QWidget *>("settingRoutingModeRow"));
    EXPECT_NE(waitFor<app::RoutingModePage>(), nullptr) << "the routing mode row opens its page";
}

TEST_P(SettingsAndRoutingPagesTest, TheModeRowsFollowTheSplitKindsOnBothBackEnds)
{
    // "off" offers global modes only, "fixed" adds the included mode, and "dynamic" adds the
    // excluded mode as well. The helper has two global rows, the packet tunnel one.
    const struct {
        const char *splitDomain;
        bool packetTunnel;
        QStringList rows;
        const char *splitTitle;  // the included mode's title base
    } cases[] = {
        {"off", false, {"global_tun", "global_proxy"}, nullptr},
        {"fixed", false, {"global_tun", "global_proxy", kIncluded}, "split_proxy"},
        {"dynamic", false, {"global_tun", "global_proxy", kIncluded, kExcluded}, "split_proxy_domain_included"},
        {"off", true, {"global_net_ext"}, nullptr},
        {"fixed", true, {"global_net_ext", "split_net_ext_domain_included"}, "split_net_ext"},
        {"dynamic", true, {"global_net_ext", "split_net_ext_domain_included", "split_net_ext_domain_excluded"},
         "split_net_ext_domain_included"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.splitDomain) + (c.packetTunnel ? " packet tunnel" : " helper"));
        // The split choice is stored even for "off", which shows that a saved split mode doesn't
        // bring back rows the configuration no longer offers.
        chooseSplit();
        startWith(c.splitDomain, c.packetTunnel);
        app::RoutingModePage *page = openRoutingMode();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(modeRows(page), c.rows);
        if (c.splitTitle) {
            // The included row follows the global ones, so it is at index 2 on the helper and at
            // index 1 on the packet tunnel.
            QWidget *row = page->findChild<QWidget *>("routingMode_" + c.rows.at(c.packetTunnel ? 1 : 2));
            // The same row has a plainer title when it is the only split mode: "fixed" on the
            // helper expects split_proxy_mode, "dynamic" expects split_proxy_domain_included_mode.
            EXPECT_EQ(labelText(row, "modeTitle"), app::translate(QString::fromLatin1(c.splitTitle) + "_mode"));
        }
        // Split routing is in effect wherever it is offered; only the configurable kind shows its rules.
        EXPECT_EQ(page->rulesSection() != nullptr, QLatin1String(c.splitDomain) == QLatin1String("dynamic"));
        if (!c.packetTunnel && QLatin1String(c.splitDomain) != QLatin1String("off"))
            screenshot(QStringLiteral("routing_mode_%1").arg(c.splitDomain));
        // Each pass takes down its own root and controller, in the order TearDown() uses, and puts
        // navigation back to its start, so that the next startWith() begins afresh within the same
        // test.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        app::appInitialized().set();
        vpn.reset();
        runTask(preferences->removePreference("globalMode"));
        runTask(preferences->removePreference("splitModeFilter"));
    }
}

TEST_P(SettingsAndRoutingPagesTest, ChoosingAModeCallsTheControllerAndLogsWhatChanged)
{
    // Events are expected in exactly this order. Going to split while the proxy isn't preferred
    // also turns the proxy on, hence the extra proxy_mode_change=1 in the first case. Choosing the
    // mode already in effect must log nothing.
    const struct {
        const char *name;
        bool splitFirst;
        bool proxyPreferred;
        QString target;
        QStringList events;
        QString key;  // the mode in effect afterwards
    } cases[] = {
        {"global to split, proxy off", false, false, kIncluded,
         {"global_mode_change=0", "proxy_mode_change=1", "routing_mode_change=" + kIncluded}, kIncluded},
        {"global to split, proxy on", false, true, kIncluded,
         {"global_mode_change=0", "routing_mode_change=" + kIncluded}, kIncluded},
        {"split to global", true, false, "global_tun", {"global_mode_change=1", "routing_mode_change=global_tun"}, "global_tun"},
        {"the current key", false, false, "global_tun", {}, "global_tun"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The count starts at the limit of 3, so no explanation dialog opens over the page during
        // the change.
        setPreference("routeModePopupCount", 3);
        setPreference("proxyPreferred", c.proxyPreferred);
        if (c.splitFirst)
            chooseSplit();
        startWith("dynamic");
        app::RoutingModePage *page = openRoutingMode();
        ASSERT_NE(page, nullptr);
        // Emptied after the page is open, and the push count is taken here too, so that only the
        // effects of the tap are compared.
        recordingAnalytics()->events.clear();
        const int pushes = channel->count("set_force_routing");
        tap(page->findChild<QWidget *>("routingMode_" + c.target));
        spinUntil([&] { return channel->unanswered() == channel->silentCount(); });
        EXPECT_EQ(eventNames(), c.events);
        EXPECT_EQ(vpn->routeModeKey(), c.key);
        // An absent globalMode counts as global. That is what the last case relies on, where
        // nothing has been stored.
        EXPECT_EQ(preferences->prefsGetBool("globalMode").value_or(true), c.key.startsWith("global"));
        // Choosing the current mode is left out, as it changes nothing and so promises no push.
        // After a change to global the filter is expected to be empty or absent, not to keep the
        // earlier split choice.
        if (!c.events.isEmpty()) {
            EXPECT_EQ(preferences->prefsGetString("splitModeFilter").value_or(""), c.key.startsWith("split") ? "domain_included" : "");
            EXPECT_GT(channel->count("set_force_routing"), pushes) << "the new scope reaches the host";
        }
        EXPECT_TRUE(root->findChildren<app::AppDialog *>().isEmpty()) << "the popup limit is reached";
        EXPECT_EQ(page->rulesSection() != nullptr, c.key.startsWith("split"));
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        app::appInitialized().set();
        vpn.reset();
        // The next case must start with nothing stored; "the current key", for one, needs the
        // default global mode.
        for (const char *key : {"globalMode", "splitModeFilter", "proxyPreferred"})
            runTask(preferences->removePreference(key));
    }
}

TEST_P(SettingsAndRoutingPagesTest, TheExplanationShowsUpToTheLimitAcrossOpenings)
{
    startWith("dynamic");
    const auto change = [&](const QString &key) {
        app::RoutingModePage *page = openRoutingMode();
        tap(page->findChild<QWidget *>("routingMode_" + key));
    };
    // Neighbouring keys differ, and the first differs from the global mode at the start, so every
    // tap is a real change. The fourth change below goes from the excluded mode back to global.
    const QString keys[] = {kIncluded, "global_tun", kExcluded};
    for (int shown = 0; shown < 3; ++shown) {
        change(keys[shown]);
        ASSERT_NE(openDialog(), nullptr) << "change " << shown;
        if (shown == 0)
            screenshot("routing_mode_popup");
        closeDialog();
        // The count lives in the preferences and goes 1, 2, 3 over three separate openings of the
        // page, so reopening doesn't start it again.
        EXPECT_EQ(preferences->prefsGetInt("routeModePopupCount"), shown + 1);
        root->router()->pop();
        settle();
    }
    change("global_tun");
    EXPECT_TRUE(root->findChildren<app::AppDialog *>().isEmpty()) << "no fourth popup";
    EXPECT_EQ(preferences->prefsGetInt("routeModePopupCount"), 3);

    // A raised limit brings it back; ticking the box ends it at once.
    app::RemoteConfig::instance().derived().popupDisplayLimit = 6;
    root->router()->pop();
    settle();
    change(kIncluded);
    app::AppDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *box = dialog->findChild<QCheckBox *>();
    ASSERT_NE(box, nullptr);
    box->click();
    closeDialog();
    // Ticking the box raises the count from 3 straight to the limit of 6; an ordinary close would
    // have made it 4.
    EXPECT_EQ(preferences->prefsGetInt("routeModePopupCount"), 6);
}

TEST_P(SettingsAndRoutingPagesTest, TheHeaderHidesTheModesListAndAReopenedPageShowsIt)
{
    chooseSplit();
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    ASSERT_NE(editor(page), nullptr);
    screenshot("routing_mode_split_rules");
    // A tap on the rules header folds away the list of modes and leaves the rules section, without
    // its divider, on the page.
    tap(page->rulesSection()->findChild<QWidget *>("rulesHeader"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->modesListShown());
    EXPECT_TRUE(modeRows(page).isEmpty());
    ASSERT_NE(page->rulesSection(), nullptr);
    EXPECT_EQ(page->rulesSection()->findChild<QWidget *>("rulesDivider"), nullptr);
    screenshot("routing_mode_list_hidden");
    root->router()->pop();
    settle();
    page = openRoutingMode();
    // The folded state belongs to the page object: a newly opened page shows all four modes of the
    // dynamic kind.
    EXPECT_EQ(modeRows(page).size(), 4);
}

// The add button's tooltip is the service's translation: drawn as written, and a picture in it is never
// read from disk.
TEST_P(SettingsAndRoutingPagesTest, TheEditorsTooltipShowsTheServiceTextAsWrittenAndReadsNoFile)
{
    FifoTrap trap;
    // Without a working trap, the zero count at the end would prove nothing.
    ASSERT_TRUE(trap.made());
    const QString hostile = pictureMarkup(trap, QStringLiteral("Add a rule"));
    // Set before the page is built, so that the button takes its tooltip from this text.
    ServerTexts texts({{QStringLiteral("split_routing_add_rule_title"), hostile}});
    chooseSplit();
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    auto *add = rules->findChild<QToolButton *>(QStringLiteral("addRule"));
    ASSERT_NE(add, nullptr);
    // Compares the drawn text with the whole string, markup included, so the tags must appear as
    // plain characters and not be interpreted.
    EXPECT_EQ(shownToolTip(add, add->toolTip()), hostile);
    EXPECT_EQ(trap.opened(), 0) << "the tooltip read a picture from disk";
}

TEST_P(SettingsAndRoutingPagesTest, TheEditorAddsRefusesAndRemovesRulesOfItsOwnModeOnly)
{
    chooseSplit();
    // Both modes hold a rule of the same name, so an edit that reached the other mode's list would
    // show.
    setPreference("splitRouteRules", R"({"split_proxy_domain_included":[{"name":"default"}],"split_proxy_domain_excluded":[{"name":"default"}]})");
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);

    // A pasted address keeps its host (host names compare without case, so it is kept in small letters); the chosen match type stays chosen after the add.
    rules->matchTypeMenu()->setCurrentIndex(2);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test sends it by hand. Index 2 is the "equals" type checked below.
    emit rules->matchTypeMenu()->activated(2);
    typeAndAdd(rules, " https://Video.example.com/watch?v=1 ");
    typeAndAdd(rules, "10.8.0.0/16");
    // New rules go to the front: the address range was added last and stands at 0, the host at 1,
    // and the stored rule at the end. Of the pasted address, the blanks, scheme, path and query
    // are gone.
    EXPECT_EQ(ruleNames(rules), (QStringList{"10.8.0.0/16", "video.example.com", "default"}));
    EXPECT_EQ(rules->rules().at(1).toObject().value("matchType"), "equals");
    EXPECT_EQ(rules->matchTypeMenu()->currentData().toString(), "equals");
    // An address range is labelled as such even though "equals" was the chosen match type.
    EXPECT_EQ(labelText(rules->findChild<QWidget *>("splitRule_0"), "ruleSubtitle"), app::translate("cidr_rule_label"));
    EXPECT_TRUE(rules->field()->text().isEmpty());

    // Refusals keep the text and show their message; the same key keeps its timer, another restarts it.
    typeAndAdd(rules, "VIDEO.example.com");
    EXPECT_EQ(rules->errorKey(), "duplicate_entry_msg");
    EXPECT_EQ(rules->field()->text(), "VIDEO.example.com");
    EXPECT_EQ(labelText(rules, "splitRuleErrorText"), app::translate("duplicate_entry_msg"));
    const int first = rules->errorTimer().remainingTime();
    screenshot("split_rules_error");
    QTest::qWait(400);
    typeAndAdd(rules, "video.example.COM");
    const int kept = rules->errorTimer().remainingTime();
    // About 400 ms pass between the readings. If the first was 2900, a timer left running shows
    // about 2500, below the bound of 2750, while a restarted one would be back near 3000. The 150
    // allows for coarse timing.
    EXPECT_LT(kept, first - 150) << "the same refusal keeps the running timer";
    // Blanks are trimmed before the check, so three spaces count as an empty field.
    typeAndAdd(rules, "   ");
    EXPECT_EQ(rules->errorKey(), "required_field_empty");
    EXPECT_GT(rules->errorTimer().remainingTime(), kept) << "another refusal starts a new 3 s";
    // The hidden row is deleted on a later turn of the event loop, so wait for it to go rather than assume it went.
    EXPECT_TRUE(spinUntil([&] { return !rules->errorShown() && !rules->findChild<QWidget *>("splitRuleError"); },
                          std::chrono::seconds(6)));

    // A removal touches this mode's list only; every change is stored.
    tap(rules->findChild<QWidget *>("splitRule_2")->findChild<QToolButton *>("removeRule"));
    EXPECT_EQ(ruleNames(rules), (QStringList{"10.8.0.0/16", "video.example.com"}));
    ASSERT_TRUE(spinUntil([&] { return storedRules().value(kIncluded).toArray().size() == 2; }));
    EXPECT_EQ(storedRules().value(kExcluded).toArray(), (QJsonArray{QJsonObject{{"name", "default"}}}));
}

// A list longer than the window, scrolled down to a rule: removing it leaves the page where it was.
TEST_P(SettingsAndRoutingPagesTest, RemovingARuleDownTheListKeepsThePageWhereItWas)
{
    chooseSplit();
    QJsonArray many;
    // The rows are numbered from 0, so the last of the 30 is splitRule_29; waiting for it makes
    // sure the full list is laid out before anything is measured.
    for (int i = 0; i < 30; ++i)
        many.append(QJsonObject{{"name", QStringLiteral("site%1.example.com").arg(i)},
                                {"aliasURL", QJsonArray{QStringLiteral("site%1.example.com").arg(i)}}});
    setPreference("splitRouteRules", QString::fromUtf8(QJsonDocument(QJsonObject{{kIncluded, many}}).toJson(QJsonDocument::Compact)));
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(spinUntil([&] { return rules->findChild<QWidget *>("splitRule_29") != nullptr; }));
    settle();
    QScrollArea *area = page->findChild<app::ScrollHintView *>();
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    QWidget *target = rules->findChild<QWidget *>("splitRule_20");
    ASSERT_NE(target, nullptr);
    // Measured against the scrolled content and not the viewport, so the value doesn't depend on
    // the scroll position. Taking off 100 leaves the row 100 pixels below the top edge, unless the
    // bar's maximum stops it earlier.
    const int rowTop = target->mapTo(area->widget(), QPoint()).y();
    bar->setValue(std::min(bar->maximum(), rowTop - 100));
    settle();
    const int before = bar->value();
    // Guards the test itself: at a position near 0, a jump to the top could pass unnoticed.
    ASSERT_GT(before, 200) << "the rule stands well down the page";
    click(rules->findChild<QWidget *>("splitRule_20")->findChild<QToolButton *>("removeRule"));
    EXPECT_TRUE(spinUntil([&] { return rules->rules().size() == 29 && rules->findChild<QWidget *>("splitRule_28"); }));
    // The condition is never true, so this simply runs the event loop for 200 ms and gives any
    // late scroll adjustment time to happen before the position is compared.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    flush();
    EXPECT_EQ(bar->value(), before) << "the page stayed where it was";
    screenshot("split_rules_after_removal");
}

TEST_P(SettingsAndRoutingPagesTest, APopularSiteLeavesTheListWhileItsRuleExists)
{
    chooseSplit();
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    const QString site = app::popularSplitSites().at(1).toObject().value("name").toString();
    QWidget *row = rules->findChild<QWidget *>("popularSite_" + site);
    ASSERT_NE(row, nullptr);
    tap(row->findChild<QToolButton *>("addSite"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // value(0) gives an empty string for an empty list, so a failed add shows up as a mismatch and
    // not as an out-of-range access.
    EXPECT_EQ(ruleNames(rules).value(0), site);
    // The rule takes over the site's whole list of domains, not just its name.
    EXPECT_EQ(rules->rules().at(0).toObject().value("aliasURL"), app::popularSplitSites().at(1).toObject().value("aliasURL"));
    EXPECT_EQ(rules->findChild<QWidget *>("popularSite_" + site), nullptr);
    tap(rules->findChild<QWidget *>("splitRule_0")->findChild<QToolButton *>("removeRule"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(rules->findChild<QWidget *>("popularSite_" + site), nullptr) << "listed again once its rule is gone";
}

TEST_P(SettingsAndRoutingPagesTest, ALateLogoGoesToItsOwnRuleAndNotToTheOneNowAtItsPosition)
{
    // Set before the page opens, because the popular sites ask for their logos too. The callbacks
    // wait in a table keyed by domain until the test takes one out and calls it.
    shell.holdLogos = true;
    QHash<QString, std::function<void(const QString &)>> &pending = shell.heldLogos;
    chooseSplit();
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    typeAndAdd(rules, "first.example");
    typeAndAdd(rules, "second.example");
    // Row 0 is "second.example", the newest rule. "first.example" stood there when its logo was
    // requested and has since moved to row 1, so an answer matched by position would now reach the
    // wrong rule.
    EXPECT_NE(rules->findChild<QWidget *>("splitRule_0")->findChild<QWidget *>("siteLogoLoading"), nullptr);
    // "first" is removed while its logo is on its way; "second" is the only one asked for now.
    tap(rules->findChild<QWidget *>("splitRule_1")->findChild<QToolButton *>("removeRule"));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // A logo is handed over, and kept in the rule, as the Base64 text of a PNG.
    const QString png = QString::fromLatin1(bytes.toBase64());
    // Answers for the removed rule first: no remaining rule may take the picture.
    pending.take("first.example")(png);
    for (const QJsonValue &rule : rules->rules())
        EXPECT_FALSE(rule.toObject().contains("logo")) << rule.toObject().value("name").toString().toStdString();
    pending.take("second.example")(png);
    EXPECT_EQ(rules->rules().at(0).toObject().value("logo"), png);
    // The logo is saved with the rule as well; the write finishes later, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return storedRules().value(kIncluded).toArray().at(0).toObject().contains("logo"); }));
    // The popular sites asked too, each once, for its first domain.
    for (const QJsonValue &site : app::popularSplitSites())
        EXPECT_TRUE(pending.contains(site.toObject().value("aliasURL").toArray().at(0).toString()));
}

TEST_P(SettingsAndRoutingPagesTest, SavesWhileConnectedShowOneNoticeAndTheNextPushCarriesTheRules)
{
    chooseSplit();
    startWith("dynamic");
    runTask(vpn->turnOn());
    // The notice concerns rules changed under a running tunnel, so the test makes no sense unless
    // the connection is up.
    ASSERT_TRUE(vpn->tunneled());
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    for (const char *name : {"one.example", "two.example", "three.example"})
        typeAndAdd(rules, name);
    spinUntil([&] { return channel->unanswered() == channel->silentCount(); });
    int notices = 0;
    // Counted by text over the whole window, since message bars need not be children of the page
    // and others may be showing. Three saves must leave one such bar.
    for (auto *bar : root->window()->findChildren<app::MessageBar *>())
        if (bar->text() == app::translate("routing_rules_update_notice"))
            ++notices;
    EXPECT_EQ(notices, 1);
    screenshot("split_rules_notice");
    runTask(vpn->applyRouting());
    // "three" comes from the last rule added, so finding it shows that the push carries the latest
    // list and not the one from the time of connecting.
    EXPECT_TRUE(channel->lastArguments("set_rules").value("rules").toString().contains("three"))
        << channel->lastArguments("set_rules").value("rules").toString().toStdString();
}

TEST_P(SettingsAndRoutingPagesTest, AnOlderListShowsAsContainsRulesAndIsStoredAsRecordsWhenChanged)
{
    chooseSplit();
    // The older form is a plain array of names without match types. Both names must appear as
    // rules before anything is changed.
    setPreference("splitRouteRules", R"({"split_proxy_domain_included":["old.example","legacy.example"]})");
    startWith("dynamic");
    app::RoutingModePage *page = openRoutingMode();
    app::SplitRulesEditor *rules = editor(page);
    ASSERT_NE(rules, nullptr);
    QWidget *row = rules->findChild<QWidget *>("splitRule_1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(labelText(row, "ruleTitle"), "legacy.example");
    EXPECT_EQ(labelText(row, "ruleSubtitle"), app::translate("regex_operator") + ": " + app::translate("regex_operator_contains"));
    tap(row->findChild<QToolButton *>("removeRule"));
    ASSERT_TRUE(spinUntil([&] { return storedRules().value(kIncluded).toArray().size() == 1; }));
    // Removing one rule rewrites the whole list, so the untouched one becomes a record too. Had it
    // stayed a plain string, toObject() would give an empty object and the name would be empty.
    EXPECT_EQ(storedRules().value(kIncluded).toArray().at(0).toObject().value("name"), "old.example");
}

// Runs each test above once for every entry of kSkinRuns; GetParam() gives a test its entry, which
// the settings test uses to choose the expected colours.
INSTANTIATE_TEST_SUITE_P(Skins, SettingsAndRoutingPagesTest, ::testing::ValuesIn(kSkinRuns), skinRunName);

}  // namespace
}  // namespace mirrow::test
