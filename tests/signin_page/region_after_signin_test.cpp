// The region a user chose before signing in, through the login page, the real user model and the fake
// service's sign-in and status: kept when the account may use it, dropped when it may not.
#include "signin_fixture.h"

#include <QSslCertificate>

#include "api/tls/app_tls.h"
#include "fake_node_lists.h"
#include "fake_node_server.h"
#include "test_ca.h"
#include "ui/home/views/region_chooser.h"
#include "vpn/node_test/node_test.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// One tier of node against one type of account: nodeType is picked before the sign-in, accountType
// is what the status reports after it, and kept says whether the pick outlives that status. The
// name goes into the test's name and the screenshot's, so each row needs its own.
struct RegionCase {
    const char *name;
    const char *nodeType;
    const char *accountType;
    bool kept;
};
// Of the four pairs, only a VIP node with a free account loses its region; a free node suits
// either account, so its two rows must keep theirs.
const RegionCase kRegionCases[] = {
    {"free_node_vip_account", "free", "vip", true},
    {"vip_node_vip_account", "vip", "vip", true},
    {"free_node_free_account", "free", "free", true},
    {"vip_node_free_account", "vip", "free", false},
};

// Tokyo's free and VIP nodes answer node tests on loopback: a signed-in user's chosen node is tested again
// after the sign-in.
class RegionSigninBase : public SigninBase {
protected:
    // The order counts: the root is trusted before a node test can connect, and the catalogue is
    // answered last because its entries carry the ports the servers get when they start.
    void SetUp() override
    {
        SigninBase::SetUp();
        // A fatal assertion in the base's SetUp returns from that function only, so the failure is
        // checked here before building on a half-made fixture.
        ASSERT_FALSE(HasFatalFailure());
        for (const QSslCertificate &root :
             QSslCertificate::fromData(QByteArray::fromStdString(authority.caCertificatePem()), QSsl::Pem))
            app::AppTls::addTrustedRoot(root);
        // The deadline is set for the whole process, not for this fixture, which is why TearDown
        // puts it back to nullopt.
        app::setNodeTestDeadline(std::chrono::seconds(3));
        std::vector<fake::Json> list;
        for (const char *type : {"vip", "free"}) {
            // Both servers are built on this fixture's own certificate authority, the one whose
            // root was added above.
            auto server = std::make_unique<fake::FakeNodeServer>(authority, fake::NodeBehaviour::Answer);
            server->setState(fake::Json::object({{"delay", fake::Json::string("0")}}));
            ASSERT_GT(server->start(), 0);
            // The VIP node is "1" and the free one "2", but both sit in jp_tokyo, so the chooser
            // reads "Tokyo" whichever tier was picked. The type is compared as a std::string
            // because == on two char pointers would compare addresses.
            list.push_back(fake::fakeNode(type == std::string("vip") ? "1" : "2", type, "jp_tokyo", "127.0.0.1",
                                          server->port(), {{"host", fake::Json::string("localhost")}}));
            // The server is moved only after its port has been read into the entry, since the
            // local pointer is empty from here on; the vector keeps it running until TearDown.
            servers.push_back(std::move(server));
        }
        fake::answerNodeCatalogue(*catalogue, fake::Json::array(std::move(list)), fake::homeRegionNames());
    }
    void TearDown() override
    {
        // The base is torn down first, while the node servers still run, and only then are they
        // stopped.
        SigninBase::TearDown();
        for (auto &server : servers)
            server->stop();
        app::setNodeTestDeadline(std::nullopt);
    }
    // The status that follows the sign-in names this account type and keeps the sign-in's token.
    void accountTypeAfterSignIn(const char *type)
    {
        // Call this before the sign-in, as the status reply that follows it reads the scenario.
        // The lambda keeps the bare pointer, so type must outlive the test; the string literals of
        // the case tables do.
        setScenario([type](fake::SessionScenario &s) {
            s.replyToken.clear();
            s.type = type;
        });
    }
    app::RegionChooser *chooser() const
    {
        // Looked up afresh on every call, so a rebuilt chooser is found again; the result is null
        // while none is visible.
        return shownChild<app::RegionChooser>(page(), QStringLiteral("regionChooser"));
    }

    // Declared before the servers, so it is destroyed after them.
    fake::TestCertificateAuthority authority;
    std::vector<std::unique_ptr<fake::FakeNodeServer>> servers;
};

// Each test takes a pair of region case and skin, giving 4 x 2 = 8 runs.
class RegionAfterSigninTest : public RegionSigninBase,
                              public ::testing::WithParamInterface<std::tuple<RegionCase, SigninSkin>> {};

TEST_P(RegionAfterSigninTest, TheChosenRegionStaysWhenTheAccountMayUseIt)
{
    const auto &[c, skin] = GetParam();
    accountTypeAfterSignIn(c.accountType);
    start(skin.appId);
    chooseNode(QString::fromLatin1(c.nodeType));
    settle();
    ASSERT_NE(chooser(), nullptr);
    // The name is polled because the chooser can exist before the region names have arrived.
    ASSERT_TRUE(spinUntil([&] { return chooser()->regionName()->text() == "Tokyo"; }, 10s))
        << "chosen before the sign-in, named once the region names are in";

    app::LoginPage *login = openLogin();
    ASSERT_NE(login, nullptr);
    signInWith(login, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    // Two things must hold at once: the login page is no longer visible and the user model counts
    // as signed in.
    ASSERT_TRUE(spinUntil([&] { return visible<app::LoginPage>() == nullptr && users().isSignedIn(); }, 20s));
    // The account's type comes with the status that follows the sign-in.
    ASSERT_TRUE(spinUntil([&] { return users().user() && users().user()->type == c.accountType; }, 20s));
    if (c.kept) {
        // A region that stays gives no event to wait for, so five turns of settling leave room for
        // a wrongful drop to show before the checks.
        for (int turn = 0; turn < 5; ++turn)
            settle();
        EXPECT_TRUE(nodes().selection().has_value());
        EXPECT_TRUE(chooser()->regionName()->isVisible());
        EXPECT_EQ(chooser()->regionName()->text(), "Tokyo");
        EXPECT_FALSE(chooser()->prompt()->isVisible());
    } else {
        // The drop may come some time after the account's type is known, so it is polled for, and
        // the prompt is checked once the selection is empty.
        EXPECT_TRUE(spinUntil([&] { return !nodes().selection(); }, 10s)) << "an account may not keep a tier it lacks";
        settle();
        EXPECT_TRUE(chooser()->prompt()->isVisible());
        EXPECT_EQ(chooser()->prompt()->text(), app::translate("not_selected"));
    }
    // The last row in the first skin is saved as region-after-sign-in-vip_node_free_account-alias.
    screenshot(root.get(), QStringLiteral("region-after-sign-in-%1-%2").arg(QString::fromLatin1(c.name),
                                                                             QString::fromLatin1(skin.name)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionAfterSigninTest,
                         ::testing::Combine(::testing::ValuesIn(kRegionCases), ::testing::ValuesIn(kSigninSkins)),
                         [](const auto &row) {
                             // Case and skin are both needed in the name: each case runs once per
                             // skin, and googletest refuses two tests of one name.
                             return testsupport::caseName(std::get<0>(row.param).name) + "_" +
                                    testsupport::caseName(std::get<1>(row.param).name);
                         });


// The guest road: a free region chosen before the trial or while it runs, the trial connected from the
// connect button, then the sign-in through the login page. Both accounts' plans allow a free node.
struct GuestRoadCase {
    // chosenBeforeTrial picks the moment of the choice: true is before the connect button is
    // tapped, false is once the trial is connected and idle.
    const char *name;
    bool chosenBeforeTrial;
    const char *accountType;
};
const GuestRoadCase kGuestRoadCases[] = {
    {"chosen_before_trial_vip_account", true, "vip"},
    {"chosen_before_trial_free_account", true, "free"},
    {"chosen_as_guest_vip_account", false, "vip"},
    {"chosen_as_guest_free_account", false, "free"},
};

class RegionAfterGuestSigninTest : public RegionSigninBase,
                                   public ::testing::WithParamInterface<std::tuple<GuestRoadCase, SigninSkin>> {};

TEST_P(RegionAfterGuestSigninTest, TheRegionStaysThroughTheTrialAndTheSignIn)
{
    const auto &[c, skin] = GetParam();
    accountTypeAfterSignIn(c.accountType);
    // Guest mode is configured before the start, so that tapping connect with no account leads to
    // the trial dialog.
    setConfig({{"guest_mode_status", "on"}});
    start(skin.appId);
    if (c.chosenBeforeTrial)
        chooseNode(QStringLiteral("free"));
    tapConnect();
    app::AppDialog *trial = expectDialog("guestTrialDialog");
    ASSERT_NE(trial, nullptr);
    auto *trialButton = trial->findChild<QAbstractButton *>("guestTrialButton");
    ASSERT_NE(trialButton, nullptr);
    QTest::mouseClick(trialButton, Qt::LeftButton);
    // The "guest-" prefix of the token tells that the trial has made its user; a user alone would
    // not show which kind it is.
    ASSERT_TRUE(spinUntil([&] { return users().user() && users().user()->token.startsWith("guest-"); }));
    ASSERT_TRUE(waitWord("connected", 20s)) << state().statusWord().toStdString();
    ASSERT_TRUE(waitIdle());
    // In these rows the first connection was made with no region picked by the test, and the
    // choice comes only after the trial has gone idle.
    if (!c.chosenBeforeTrial)
        chooseNode(QStringLiteral("free"));
    ASSERT_TRUE(spinUntil([&] { return chooser()->regionName()->isVisible() && chooser()->regionName()->text() == "Tokyo"; }, 10s));

    app::LoginPage *login = openLogin();
    ASSERT_NE(login, nullptr);
    signInWith(login, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    // A user exists already from the trial, so isSignedIn() is what tells the real account from
    // the guest.
    ASSERT_TRUE(spinUntil([&] { return visible<app::LoginPage>() == nullptr && users().isSignedIn(); }, 20s));
    ASSERT_TRUE(spinUntil([&] { return users().user() && users().user()->type == c.accountType; }, 20s));
    // What the sign-in starts (the account's node list, the test of the chosen node) has time to end.
    for (int turn = 0; turn < 20; ++turn) {
        // Twenty waits of 50 ms give at least one second in all, longer than the settling in the
        // test above, because nothing marks the end of this work.
        QTest::qWait(50);
        settle();
    }
    EXPECT_TRUE(nodes().selection().has_value());
    EXPECT_TRUE(chooser()->regionName()->isVisible());
    EXPECT_EQ(chooser()->regionName()->text(), "Tokyo");
    EXPECT_FALSE(chooser()->prompt()->isVisible());
    screenshot(root.get(), QStringLiteral("region-after-guest-sign-in-%1-%2").arg(QString::fromLatin1(c.name),
                                                                                QString::fromLatin1(skin.name)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionAfterGuestSigninTest,
                         ::testing::Combine(::testing::ValuesIn(kGuestRoadCases), ::testing::ValuesIn(kSigninSkins)),
                         [](const auto &row) {
                             // Joined as case, underscore, skin, as in the suite above.
                             return testsupport::caseName(std::get<0>(row.param).name) + "_" +
                                    testsupport::caseName(std::get<1>(row.param).name);
                         });

}  // namespace
}  // namespace mirrow::test
