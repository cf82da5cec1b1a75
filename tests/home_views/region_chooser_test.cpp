// The region chooser with a real node store against the fake service and fake nodes on 127.0.0.1: what it
// shows for each selection, the automatic first pick, dropping a stale sign-up selection, the flag
// fallback, the admin line and opening the node picker.
#include "kit_fixture.h"

#include <QLabel>
#include <QPushButton>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "fake_node_lists.h"
#include "fake_node_server.h"
#include "home_test_support.h"
#include "nodes_fixture.h"
#include "support/fake_node_tunnel.h"
#include "support/fake_session_neighbours.h"
#include "support/fifo_trap.h"
#include "test_ca.h"
#include "ui/home/views/kit_region_test_presenter.h"
#include "ui/home/views/region_chooser.h"
#include "ui/home/views/region_chooser_labels.h"
#include "ui/home/views/region_chooser_parts.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"
#include "vpn/region_test/region_test_presenter.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::AutoPick;
using app::Node;
using app::RegionLeadingCircle;
using fake::Json;
using fake::NodeBehaviour;

TEST(RegionChooserLabelsTest, TierLabelsAndBadgesFollowTheNodeType)
{
    struct Case {
        const char *type;
        const char *label;
        const char *badge;
    };
    // Labels run one step above the type: "vip" is labelled node_svip and "regular" node_vip. A
    // type named "svip" isn't known at all and falls back to the free label and badge, as an empty
    // type does.
    const Case cases[] = {
        {"vip", "node_svip", "vip_badge.png"},          {"regular", "node_vip", "regular_badge.png"},
        {"free", "node_free", "free_badge.png"},        {"free_signup", "node_free", "free_badge.png"},
        {"svip", "node_free", "free_badge.png"},        {"", "node_free", "free_badge.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(app::tierLabelKey(QString::fromLatin1(c.type)), QString::fromLatin1(c.label));
        // Only the end of the path is compared, since the result is a template with more in front
        // of the file name.
        EXPECT_TRUE(app::tierBadgeTemplate(QString::fromLatin1(c.type)).endsWith(QString::fromLatin1(c.badge)));
    }
}

TEST(RegionChooserLabelsTest, RegionNameComesFromTheStoreThenTranslationsThenTheRegion)
{
    const QHash<QString, QString> translations{{"jp", "Japan (app)"}, {"us_dallas", "Dallas (app)"}};
    struct Case {
        const char *region;
        const char *code;
        QHash<QString, QString> store;
        const char *shown;
    };
    // The rows go down the chain. For jp_tokyo the store's own name for the region wins, then its
    // name for jp, then the translation of jp, "Japan (app)". Translations may also be keyed by
    // the full region, as us_dallas is. With no match, zz_nowhere is shown as it came.
    const Case cases[] = {
        {"jp_tokyo", "jp", {{"jp_tokyo", "Tokyo"}, {"jp", "Japan"}}, "Tokyo"},
        {"jp_tokyo", "jp", {{"jp", "Japan"}}, "Japan"},
        {"jp_tokyo", "jp", {}, "Japan (app)"},
        {"us_dallas", "us", {}, "Dallas (app)"},
        {"zz_nowhere", "zz", {}, "zz_nowhere"},
        // Overrides and isolates of the text's direction in a name from the service are dropped.
        {"jp_tokyo", "jp", {{"jp_tokyo", "\u202Eoykot\u202C"}}, "oykot"},
        {"jp_tokyo", "jp", {{"jp", "\u2066Japan\u2069 \u202Ax\u202B\u202D"}}, "Japan x"},
        {"\u2067zz\u2068_nowhere", "zz", {}, "zz_nowhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        // Whether a key exists is asked separately from its text, because value() on a missing key
        // gives an empty string and not an error.
        const app::RegionNameSources sources{
            c.store, [&](const QString &key) { return translations.contains(key); },
            [&](const QString &key) { return translations.value(key); }};
        // The region is read as UTF-8 because one row carries direction marks, which Latin-1 can't
        // hold.
        EXPECT_EQ(app::regionDisplayName(QString::fromUtf8(c.region), QString::fromLatin1(c.code), sources),
                  QString::fromUtf8(c.shown));
    }
}

// A node as the fake service lists it. The host is the same for each one, so a case can spoil the
// address alone.
Json nodeJson(const std::string &id, const std::string &type, const std::string &region, const std::string &ip,
              int port, bool disabled = false)
{
    std::vector<Json::Member> extra{{"host", Json::string("localhost")}};
    // The flag is sent as the string "true", and an enabled node carries no such field.
    if (disabled)
        extra.push_back({"disable", Json::string("true")});
    return fake::fakeNode(id, type, region, ip, port, extra);
}

// A node for selections set by hand. It need not be in the served list, and its address comes from
// a range reserved for documentation, so no real machine is behind it.
Node plainNode(const char *id, const char *type, const char *region)
{
    Node node;
    node.id = QString::fromLatin1(id);
    node.type = QString::fromLatin1(type);
    node.region = QString::fromLatin1(region);
    node.name = QStringLiteral("Node ") + *node.id;
    node.ip = QStringLiteral("192.0.2.10");
    return node;
}

// Order matters in these tests: serveNodes() first, then makeStores(), which loads that list, then
// showChooser(), which hands the stores to the chooser, and only then select().
class RegionChooserTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        // The fake nodes use certificates from the test authority, so it has to be trusted before
        // a node is tested.
        trustPem(authority.caCertificatePem());
        // The deadline and the asker are settings of the whole program; TearDown() puts both back
        // so that other suites aren't run with them.
        app::setNodeTestDeadline(3s);
        app::setNodeTestAsker([] { return app::NodeTestAsker{}; });
        // Two servers, so that their connection counts tell which tier's nodes were tested.
        signupServer = startServer();
        freeServer = startServer();
    }

    void TearDown() override
    {
        // The window goes first because the chooser in it holds plain pointers to the three
        // stores. The servers stop after the stores that may talk to them, and the base fixture is
        // taken down last.
        window.reset();
        store.reset();
        users.reset();
        accesses.reset();
        signupServer->stop();
        freeServer->stop();
        app::setNodeTestAsker({});
        app::setNodeTestDeadline(std::nullopt);
        NodesFixture::TearDown();
    }

    std::unique_ptr<fake::FakeNodeServer> startServer()
    {
        auto server = std::make_unique<fake::FakeNodeServer>(authority, NodeBehaviour::Answer);
        server->setState(Json::object({{"delay", Json::string("0")}}));
        // An EXPECT and not an ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_GT(server->start(), 0);
        return server;
    }

    // Sets the service's answer to the node list request. An empty list is still an "ok" answer,
    // used by tests whose node comes from the selection alone.
    void serveNodes(std::vector<Json> nodes)
    {
        fake::CatalogueAnswer value;
        value.reply = Json::object({{"status", Json::string("ok")}, {"node_list", Json::array(std::move(nodes))}});
        answer("/api/v3/node/get", std::move(value));
    }

    // The stores as the home screen has them: the node list loaded, a signed-in user, the given accesses.
    void makeStores(bool newUser, bool admin, bool withAccess, bool signedIn = true)
    {
        store = std::make_unique<app::NodesStore>(
            tunnel.dependencies(app::kitRegionTestPresenter(), app::kitRegionFlags()));
        // The saved selection must be restored before the test goes on, or it could arrive later
        // and replace one the test has set. The store is passed as an argument because a coroutine
        // copies its parameters into its own frame, while a capture lives only as long as the
        // lambda.
        runTask([](const app::NodesStore *s) -> QCoro::Task<> { co_await s->selectionRestored(); }(store.get()));
        runTask(store->refreshNodes(true));
        users = std::make_unique<app::UserModel>(neighbours.dependencies(app::UserModelServices::fromLocator()));
        app::User user;
        user.uid = QStringLiteral("10001");
        user.name = QStringLiteral("alice");
        // A user who isn't signed in differs only in the empty token; the id, name and type stay.
        user.token = signedIn ? QStringLiteral("tok-1") : QString();
        // The plan's type. The node picker test relies on it, as this is the tier opened when
        // nothing is selected.
        user.type = QStringLiteral("regular");
        user.data.insert(QStringLiteral("status"), QStringLiteral("ok"));
        if (admin)
            user.roles.insert(QStringLiteral("admin"));
        users->setSession(user);
        users->setIsNewUser(newUser);
        accesses = std::make_unique<app::AccessModel>();
        QList<app::Access> enabled;
        // The new user's first pick waits for an access in this state; without it the list stays
        // empty and no pick starts.
        if (withAccess)
            enabled.append(app::Access{.oid = QStringLiteral("o-1"), .state = QStringLiteral("enable")});
        accesses->setAccesses(std::nullopt, enabled, {});
    }

    void showChooser(const char *appId = "mirrow")
    {
        window = std::make_unique<KitWindow>(QString::fromLatin1(appId), [this] {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            // The builder stores the chooser in the fixture, so the tests can reach it. The three
            // stores are passed as plain pointers, so makeStores() must have run.
            chooser = new app::RegionChooser({store.get(), users.get(), accesses.get()});
            layout->addWidget(chooser, 0, Qt::AlignCenter);
            return page;
        });
        window->settle();
    }

    // Puts a selection in place as if it had been made elsewhere, without pressing the chooser.
    // Without a given node it uses one with id 41 whose type and region match the selection.
    void select(const char *type, const char *region, std::optional<Node> node = std::nullopt)
    {
        store->setNodeSelection(app::NodeSelection{QString::fromLatin1(type), QString::fromLatin1(region),
                                                   node ? node : plainNode("41", type, region)});
        // Tells the chooser to rebuild from the new selection; settle() then lets that finish
        // before the test looks at it.
        store->notifyListeners();
        window->settle();
    }

    fake::TestCertificateAuthority authority;
    std::unique_ptr<fake::FakeNodeServer> signupServer;
    std::unique_ptr<fake::FakeNodeServer> freeServer;
    FakeNodeTunnel tunnel;
    std::unique_ptr<app::NodesStore> store;
    FakeSessionNeighbours neighbours;
    std::unique_ptr<app::UserModel> users;
    std::unique_ptr<app::AccessModel> accesses;
    std::unique_ptr<KitWindow> window;
    // Owned by the page it stands on. It dangles once that window is gone, until the next page is
    // built.
    app::RegionChooser *chooser = nullptr;
};

// The defaults describe a signed-in new user with an enabled access and free nodes, so each row
// names only what it changes.
struct AutoPickCase {
    const char *name;
    bool newUser = true;
    bool admin = false;
    bool access = true;
    // Which sign-up nodes the list has: none, enabled ones, or only disabled ones.
    enum { NoSignup, SignupEnabled, SignupDisabled } signup = NoSignup;
    bool freeNodes = true;
    // Used for the jp_tokyo node alone; the us_dallas one keeps a good address.
    const char *freeIp = "127.0.0.1";
    bool signedIn = true;
    // The tier picked from; empty: no pick starts.
    const char *pickedType = "";
    const char *pickedRegion = "";
};

// With no sign-up node the pick moves to the free tier and takes jp_tokyo, listed ahead of
// us_dallas. A disabled sign-up node counts for an admin but not for a user, who gets jp_tokyo
// too. With "nodehost" as the address of jp_tokyo nothing starts, even though us_dallas could be
// reached.
const AutoPickCase kAutoPickCases[] = {
    {.name = "empty_signup_tier_picks_free", .pickedType = "free", .pickedRegion = "jp_tokyo"},
    {.name = "enabled_signup_tier_wins", .signup = AutoPickCase::SignupEnabled, .pickedType = "free_signup",
     .pickedRegion = "sg_singapore"},
    {.name = "disabled_signup_only_for_admin", .admin = true, .signup = AutoPickCase::SignupDisabled,
     .pickedType = "free_signup", .pickedRegion = "sg_singapore"},
    {.name = "disabled_signup_ignored_for_user", .signup = AutoPickCase::SignupDisabled, .pickedType = "free",
     .pickedRegion = "jp_tokyo"},
    {.name = "address_without_dot_starts_nothing", .freeIp = "nodehost"},
    {.name = "no_free_region_starts_nothing", .freeNodes = false},
    {.name = "returning_user_is_not_picked_for", .newUser = false},
    {.name = "no_enabled_access_waits", .access = false},
};

class AutoPickTest : public RegionChooserTest, public ::testing::WithParamInterface<AutoPickCase> {};

TEST_P(AutoPickTest, PicksAFirstNodeOnlyWhenItCan)
{
    const AutoPickCase &c = GetParam();
    std::vector<Json> nodes;
    if (c.signup != AutoPickCase::NoSignup)
        nodes.push_back(nodeJson("s1", "free_signup", "sg_singapore", "127.0.0.1", signupServer->port(),
                                 c.signup == AutoPickCase::SignupDisabled));
    if (c.freeNodes) {
        // Both free nodes share a server, so its count covers the free tier as a whole and not a
        // single region.
        nodes.push_back(nodeJson("f1", "free", "jp_tokyo", c.freeIp, freeServer->port()));
        nodes.push_back(nodeJson("f2", "free", "us_dallas", "127.0.0.1", freeServer->port()));
    }
    // Always in the list and never expected as the pick. It sits on the free server, so testing it
    // by mistake in a sign-up case would show in the counts.
    nodes.push_back(nodeJson("v1", "vip", "de_berlin", "127.0.0.1", freeServer->port()));
    serveNodes(nodes);
    makeStores(c.newUser, c.admin, c.access, c.signedIn);
    showChooser();
    ASSERT_TRUE(chooser);

    // For these rows nothing may happen at all: no pick, no silent test, no selection and no
    // connection to either server.
    if (QString::fromLatin1(c.pickedType).isEmpty()) {
        EXPECT_EQ(chooser->autoPick(), AutoPick::None);
        EXPECT_FALSE(store->silentRegionTestRunning());
        EXPECT_FALSE(store->selection());
        window->settle();
        EXPECT_EQ(signupServer->connections() + freeServer->connections(), 0) << "no node was tested";
        EXPECT_EQ(chooser->leading()->mode(), RegionLeadingCircle::Mode::Icon) << "not a spinner";
        EXPECT_EQ(chooser->prompt()->text(), app::translate("not_selected"));
        return;
    }
    // The window has already settled, so a quick pick may be over by now. Both Running and Done
    // are therefore accepted.
    EXPECT_NE(chooser->autoPick(), AutoPick::None);
    ASSERT_TRUE(spinUntil([&] { return chooser->autoPick() == AutoPick::Done; }, 60000));
    ASSERT_TRUE(store->selection());
    EXPECT_EQ(store->selection()->type, QString::fromLatin1(c.pickedType));
    EXPECT_EQ(store->selection()->region, QString::fromLatin1(c.pickedRegion));
    // The two checks below are exact opposites: the picked tier's server was reached, and the
    // other one was left alone.
    const bool signupPicked = QLatin1String(c.pickedType) == QLatin1String("free_signup");
    EXPECT_EQ(signupServer->connections() > 0, signupPicked);
    EXPECT_EQ(freeServer->connections() > 0, !signupPicked);
    EXPECT_EQ(chooser->leading()->mode(), RegionLeadingCircle::Mode::Flag);
    EXPECT_TRUE(chooser->regionName()->isVisible());
    EXPECT_FALSE(chooser->prompt()->isVisible());

    // A pick runs once for the chooser's life, even when the selection goes again.
    const int tested = signupServer->connections() + freeServer->connections();
    // Recreates the state in which the first pick started. Only the chooser's own memory of having
    // picked can now hold it back, and the unchanged connection count proves that it does.
    store->setNodeSelection(std::nullopt);
    store->notifyListeners();
    window->settle();
    EXPECT_EQ(chooser->autoPick(), AutoPick::Done);
    EXPECT_EQ(signupServer->connections() + freeServer->connections(), tested);
}

std::string autoPickName(const ::testing::TestParamInfo<AutoPickCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, AutoPickTest, ::testing::ValuesIn(kAutoPickCases), autoPickName);

TEST_F(RegionChooserTest, ANewUserNotSignedInRunsOnePickAtATime)
{
    // The node answers after a second, which keeps the run open while the loop below forces three
    // more builds.
    freeServer->setAnswerDelay(1000ms);
    serveNodes({nodeJson("f1", "free", "jp_tokyo", "127.0.0.1", freeServer->port())});
    makeStores(true, false, true, false);
    showChooser();
    // The chooser itself reports no pick while the store is already testing. What stops a second
    // run is therefore the store's running state, not the chooser's.
    EXPECT_EQ(chooser->autoPick(), AutoPick::None) << "given up at once, so a later build may try again";
    ASSERT_TRUE(spinUntil([&] { return store->silentRegionTestRunning(); }));
    for (int i = 0; i < 3; ++i) {
        store->notifyListeners();
        window->settle();
    }
    // Waits for both, as the selection may be set before the run has ended and a connection could
    // still be added to the count.
    ASSERT_TRUE(spinUntil([&] { return store->selection().has_value() && !store->silentRegionTestRunning(); }, 60000));
    EXPECT_EQ(freeServer->connections(), 1) << "builds during the run start no second test of the region";
    EXPECT_EQ(store->selection()->region, QStringLiteral("jp_tokyo"));
}

TEST_F(RegionChooserTest, ShowsTheSpinnerWhileAPickRunsAndTheTierOfTheSelection)
{
    // The node answers only after a while, so the running pick can be seen.
    freeServer->setAnswerDelay(1500ms);
    serveNodes({nodeJson("f1", "free", "jp_tokyo", "127.0.0.1", freeServer->port())});
    makeStores(true, false, true);
    for (const SkinCase &skin : kSkinCases) {
        SCOPED_TRACE(skin.skinName);
        // Each round starts without a selection, so that the new chooser picks again; the one-pick
        // limit belongs to a chooser, not to the store.
        store->setNodeSelection(std::nullopt);
        showChooser(skin.appId);
        // On a slow machine the node may have answered before this line, so the spinner is checked
        // only if the pick is still running.
        if (chooser->autoPick() == AutoPick::Running) {
            EXPECT_EQ(chooser->leading()->mode(), RegionLeadingCircle::Mode::Spinner);
            EXPECT_EQ(chooser->prompt()->text(), app::translate("region_select"));
            saveScreenshot(window->host.get(), QStringLiteral("region-chooser-picking"), skin.skinName);
        }
        // The pick must be over before the tiers are set by hand, or its result could replace one
        // of them halfway through.
        ASSERT_TRUE(spinUntil([&] { return chooser->autoPick() == AutoPick::Done; }, 60000));

        struct TierCase {
            const char *type;
            const char *label;
        };
        for (const TierCase &tier : {TierCase{"vip", "node_svip"}, TierCase{"regular", "node_vip"},
                                     TierCase{"free", "node_free"}}) {
            // The tier shown follows the selection alone: the served list holds just a free node,
            // yet all three labels appear.
            select(tier.type, "jp_tokyo");
            EXPECT_EQ(chooser->tierLabel()->text(), app::translate(tier.label)) << tier.type;
            EXPECT_TRUE(chooser->tierBadge() && chooser->tierBadge()->isVisible());
            EXPECT_TRUE(chooser->trailing()->showsArrow());
        }
        saveScreenshot(window->host.get(), QStringLiteral("region-chooser-selected"), skin.skinName);

        // The pick has been spent, so clearing the selection leads to the resting prompt
        // "not_selected" and not to "region_select", which belongs to a running pick.
        store->setNodeSelection(std::nullopt);
        store->notifyListeners();
        window->settle();
        EXPECT_FALSE(chooser->trailing()->showsArrow());
        EXPECT_EQ(chooser->prompt()->text(), app::translate("not_selected"));
        saveScreenshot(window->host.get(), QStringLiteral("region-chooser-empty"), skin.skinName);
        // The old chooser has to go before the next round clears the selection, so that it doesn't
        // react to it.
        window.reset();
    }
}

TEST_F(RegionChooserTest, AStaleSignupSelectionIsDroppedAfterTheFrameExceptForAdminsAndNewUsers)
{
    struct Case {
        const char *name;
        bool newUser;
        bool admin;
        bool dropped;
    };
    const Case cases[] = {
        {"returning user", false, false, true},
        {"returning admin", false, true, false},
        {"new user", true, false, false},
    };
    serveNodes({nodeJson("s1", "free_signup", "sg_singapore", "127.0.0.1", signupServer->port())});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces all three stores, which is allowed only because the window of the previous
        // round was reset.
        makeStores(c.newUser, c.admin, true);
        showChooser();
        select("free_signup", "sg_singapore");
        if (c.dropped) {
            // The selection isn't dropped during the build that notices it but a little later, so
            // the test has to wait for it.
            EXPECT_TRUE(spinUntil([&] { return !store->selection(); }));
        } else {
            // Gives a wrong drop the time to happen; checking at once would pass even if one were
            // on its way.
            window->settle();
            EXPECT_TRUE(store->selection());
        }
        window.reset();
    }
}

TEST_F(RegionChooserTest, TheButtonIsMeasuredInAFontItsTextsAreDrawnIn)
{
    // Qt measures a button without text of its own as if it said "XXXX" in its font; a font nothing in the
    // button is drawn in costs a font engine of its own at the first layout. The button keeps its size.
    serveNodes({nodeJson("f1", "free", "jp_tokyo", "127.0.0.1", freeServer->port())});
    // A returning user, so no automatic pick runs and the selection made below is the only one.
    makeStores(false, false, true);
    for (const SkinCase &skin : kSkinCases) {
        SCOPED_TRACE(skin.skinName);
        showChooser(skin.appId);
        select("free", "jp_tokyo");
        QPushButton *button = chooser->button();
        ASSERT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->size(), QSize(app::RegionChooser::kColumnWidthPx, 56));
        bool drawnIn = false;
        for (const QLabel *label : button->findChildren<QLabel *>()) {
            // Hidden and empty labels don't count, since nothing is drawn in their font. Size and
            // weight must both match the button's.
            if (label->isVisible() && !label->text().isEmpty() && label->font().pixelSize() == button->font().pixelSize() &&
                label->font().weight() == button->font().weight())
                drawnIn = true;
        }
        EXPECT_TRUE(drawnIn) << "the button's font, " << button->font().pixelSize() << " px, is no shown text's";
        saveScreenshot(window->host.get(), QStringLiteral("region-chooser-measured"), skin.skinName);
        window.reset();
    }
}

TEST_F(RegionChooserTest, AMissingFlagGivesWayToTheInstallSourcesFlag)
{
    serveNodes({nodeJson("f1", "free", "jp_tokyo", "127.0.0.1", freeServer->port())});
    makeStores(false, false, true);
    showChooser();
    select("free", "jp_tokyo");
    EXPECT_FALSE(chooser->leading()->flag().isNull()) << "the country's own flag";
    // The code zz has no flag picture. That is found out only after a first build has asked for
    // it, so this check waits where the one above is immediate.
    select("free", "zz_nowhere");
    EXPECT_TRUE(spinUntil([&] { return !chooser->leading()->flag().isNull(); }))
        << "a country without a flag picture shows the install source's flag after one rebuild";
}

TEST_F(RegionChooserTest, AdminsSeeTheNodesDetailsInRedWhenItIsDisabled)
{
    // The list may be empty, since the details come from the node held in the selection.
    serveNodes({});
    Node node = plainNode("7", "vip", "jp_tokyo");
    // Markup in a field from the service: the line must show the tags as typed.
    node.provider = QStringLiteral("<b>Acme</b>");
    node.isp = QStringList{QStringLiteral("telco"), QStringLiteral("cable")};
    node.disable = true;
    // The same disabled node is shown to both. The line is built from the role, so a plain user
    // must not see it at all.
    for (bool admin : {true, false}) {
        SCOPED_TRACE(admin ? "admin" : "user");
        makeStores(false, admin, true);
        showChooser();
        select("vip", "jp_tokyo", node);
        EXPECT_EQ(chooser->adminLine()->isVisible(), admin);
        if (admin) {
            const QString line = chooser->adminLine()->text();
            EXPECT_TRUE(line.contains(QStringLiteral("Node 7")));
            EXPECT_TRUE(line.contains(QStringLiteral("telco, cable")));
            EXPECT_TRUE(line.contains(QStringLiteral("<b>Acme</b>")));
            EXPECT_EQ(chooser->adminLine()->textFormat(), Qt::PlainText) << "shown as text, not markup";
            EXPECT_EQ(chooser->adminLine()->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
            saveScreenshot(window->host.get(), QStringLiteral("region-chooser-admin"), QStringLiteral("product"));
        }
        window.reset();
    }
}

TEST_F(RegionChooserTest, RegionAndNodeNamesFromTheServiceShowAsTextAndReadNoFile)
{
    FifoTrap trap;
    ASSERT_TRUE(trap.made());
    // Qt reads a markup picture's source as a file when nothing else answers it: a pipe there would hold
    // the UI thread for good.
    const QString picture = QStringLiteral("<img src=\"%1\"><img src=%2>").arg(trap.fileUrl(), trap.path());
    serveNodes({});
    Node node = plainNode("7", "vip", "jp_tokyo");
    node.name = picture + QStringLiteral("Node 7");
    // Starts with a character that reverses the reading direction, so the name would show as
    // "Acme" although its letters run the other way.
    node.provider = QStringLiteral("\u202EemcA");
    makeStores(false, true, true);
    showChooser();
    const QString region = picture + QStringLiteral("Tokyo\u202E");
    // Set directly and not through select(), which takes Latin-1 text and couldn't carry the
    // direction mark at the region's end.
    store->setNodeSelection(app::NodeSelection{QStringLiteral("vip"), region, node});
    store->notifyListeners();
    window->settle();
    auto *name = chooser->findChild<QLabel *>(QStringLiteral("regionName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // The region has no name in the store or the translations, so it is shown itself. The markup
    // stays letter for letter, and only the direction mark is removed.
    EXPECT_EQ(name->text(), picture + QStringLiteral("Tokyo")) << "the direction override is dropped";
    EXPECT_TRUE(chooser->adminLine()->text().startsWith(picture + QStringLiteral("Node 7")));
    EXPECT_TRUE(chooser->adminLine()->text().contains(QStringLiteral("emcA")));
    EXPECT_FALSE(chooser->adminLine()->text().contains(QChar(0x202E)));
    saveScreenshot(window->host.get(), QStringLiteral("region-chooser-markup-name"), QStringLiteral("product"));
    // Checked last, after the screenshot, so that drawing the names is covered as well as setting
    // them.
    EXPECT_EQ(trap.opened(), 0) << "a name from the service opened a local file";
}

TEST_F(RegionChooserTest, PressingOpensTheNodePickerOnTheSelectionsTier)
{
    serveNodes({});
    makeStores(false, false, true);
    // This test builds its own window without KitWindow, so it sets the skin itself and clears it
    // at the end.
    app::setCurrentSkin(app::createSkin(QStringLiteral("mirrow")));
    // A window whose router knows the node picker and keeps the argument each opening carried.
    QWidget host;
    host.resize(420, 720);
    app::applyTheme(&host);
    QStringList openedWith;
    app::RouterConfig config;
    app::RouteDef home;
    home.path = QStringLiteral("/");
    home.name = QStringLiteral("home");
    // Built when the router shows its first page, so the chooser exists only after the host has
    // been shown and its events have run.
    home.builder = [this](const app::RouteState &) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        chooser = new app::RegionChooser({store.get(), users.get(), accesses.get()});
        layout->addWidget(chooser, 0, Qt::AlignCenter);
        return page;
    };
    app::RouteDef nodes;
    nodes.path = QStringLiteral("/nodes");
    nodes.name = QStringLiteral("nodes");
    nodes.builder = [&](const app::RouteState &state) {
        // The tier travels in the route's extra value, a map with the key "type". It is noted when
        // the page is built, so one entry stands for one opening.
        openedWith.append(state.extra.toMap().value(QStringLiteral("type")).toString());
        return new QWidget;
    };
    config.routes = {home, nodes};
    config.errorBuilder = [](const app::RouteState &) { return new QWidget; };
    auto *router = new app::Router(config, &host);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(router->createView(&host));
    host.show();
    QApplication::processEvents();
    ASSERT_TRUE(chooser);

    QStringList signalled;
    QObject::connect(chooser, &app::RegionChooser::nodesOpened, [&](const QString &type) { signalled.append(type); });
    store->setNodeSelection(app::NodeSelection{"vip", "jp_tokyo", plainNode("41", "vip", "jp_tokyo")});
    store->notifyListeners();
    // Focus turns the button white, so its text has to change colour with it or it couldn't be
    // read.
    chooser->button()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(chooser->regionName()->palette().color(QPalette::WindowText), QColor(Qt::black))
        << "black on the white focused button";
    // The first opening uses the keyboard and the second the mouse, so both ways of pressing are
    // covered.
    QTest::keyClick(chooser->button(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return openedWith.size() == 1; }));
    // Back to the home page, so that the next press reaches the chooser and counts as a second
    // opening.
    router->pop();
    QApplication::processEvents();

    // The user is a returning one, so no automatic pick fills the selection again before the
    // click.
    store->setNodeSelection(std::nullopt);
    store->notifyListeners();
    QTest::mouseClick(chooser->button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return openedWith.size() == 2; }));
    // The first opening carries the selection's "vip", the second the "regular" that makeStores()
    // gave the user.
    EXPECT_EQ(openedWith, (QStringList{QStringLiteral("vip"), QStringLiteral("regular")}))
        << "without a selection the plan's type";
    // The signal must report the same tiers in the same order as the router received them.
    EXPECT_EQ(signalled, openedWith);
    app::setCurrentSkin(nullptr);
}

}  // namespace
}  // namespace mirrow::test
