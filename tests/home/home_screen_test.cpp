// The home screen driven as a user drives it: the real root view and page, the real user model against
// the fake service on 127.0.0.1, and the controller over a simulated host.
#include "home_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTcpServer>

#include "api/content/content_placements.h"
#include "core/identity/app_identity.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/logs/log_shipping_agent.h"
#include "ui/home/home_footer.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

struct SkinRow {
    const char *appId;
    const char *name;
};
void PrintTo(const SkinRow &row, std::ostream *out) { *out << row.name; }

class HomeConnectTest : public HomeTest, public ::testing::WithParamInterface<SkinRow> {};

// Connect and disconnect from the button: the status request carries the attempt's marks, the host gets
// session, node and routing before "on", and the screen walks through the status words.
TEST_P(HomeConnectTest, ConnectsAndDisconnectsFromTheButton)
{
    const QString skin = QString::fromLatin1(GetParam().name);
    start(GetParam().appId);
    signIn();
    chooseNode();
    settle();
    channel->calls.clear();
    EXPECT_EQ(state().statusWord(), "disconnected");
    EXPECT_EQ(statusLine(), app::translate("disconnected"));
    // The chooser names the chosen region, by the name the service gave it.
    auto *regionName = page()->findChild<QLabel *>("regionName");
    ASSERT_NE(regionName, nullptr);
    EXPECT_TRUE(regionName->isVisible());
    EXPECT_EQ(regionName->text(), "Tokyo");
    screenshot(root.get(), "home-disconnected-" + skin);

    channel->hold("on");
    tapConnect();
    ASSERT_TRUE(spinUntil([&] { return channel->heldCount("on") == 1; }));
    EXPECT_EQ(state().statusWord(), "connecting");
    EXPECT_TRUE(state().busy());
    settle();
    screenshot(root.get(), "home-connecting-" + skin);

    // The status request of the attempt names the node and says it is used.
    const std::vector<fake::FakeCall> calls = service.calls();
    const auto statusCall = std::find_if(calls.rbegin(), calls.rend(),
                                         [](const fake::FakeCall &call) { return call.endpoint == "/api/v3/user/get"; });
    ASSERT_NE(statusCall, calls.rend());
    EXPECT_EQ(statusCall->fields.textOf("node"), "Tokyo 1|vip");
    EXPECT_NE(statusCall->body.find("used"), std::string::npos);

    // A second tap while the attempt runs is ignored.
    tapConnect();
    settle();
    EXPECT_EQ(channel->count("on"), 1);

    ASSERT_TRUE(channel->releaseNext("on", app::ChannelReply::success(QStringLiteral("0"))));
    host.setUp(true);
    ASSERT_TRUE(waitWord("connected"));
    ASSERT_TRUE(waitIdle());
    const QStringList sent = commands(*channel);
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.indexOf("on"), sent.size() - 1);
    EXPECT_TRUE(sent.contains("set_token"));
    EXPECT_TRUE(sent.contains("set_hive")) << sent.join(",").toStdString();
    EXPECT_EQ(channel->lastArguments("set_hive").value("ip"), "203.0.113.7");
    EXPECT_TRUE(state().statusTimerActive());
    EXPECT_EQ(statusLine(), app::translate("connected"));
    screenshot(root.get(), "home-connected-" + skin);

    tapConnect();
    ASSERT_TRUE(waitWord("disconnected"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(commands(*channel).last(), "off");
    EXPECT_FALSE(state().statusTimerActive());

    QStringList attempt;
    for (const QString &name : events())
        if (name.startsWith("connection_"))
            attempt.append(name);
    EXPECT_EQ(attempt, (QStringList{"connection_click", "connection_on", "connection_click", "connection_off"}));
}

INSTANTIATE_TEST_SUITE_P(Skins, HomeConnectTest,
                         ::testing::Values(SkinRow{"mirrow", "product"}, SkinRow{"vesk", "alias"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Each refusal ends the attempt with its dialog, the button free again and the tunnel untouched.
struct RefusalRow {
    std::string name;
    std::function<void(HomeTest &)> arrange;
    const char *dialog;
    const char *titleKey;
    const char *cancelType;  // "connection_cancel" type, or null
};
void PrintTo(const RefusalRow &row, std::ostream *out) { *out << row.name; }

class HomeRefusalTest : public HomeTest, public ::testing::WithParamInterface<RefusalRow> {
public:
    using HomeTest::chooseNode;
    using HomeTest::setScenario;
    using HomeTest::channel;
};

TEST_P(HomeRefusalTest, ShowsItsDialog)
{
    start();
    signIn();
    chooseNode();
    GetParam().arrange(*this);
    channel->calls.clear();
    tapConnect();
    app::AppDialog *dialog = expectDialog(QString::fromLatin1(GetParam().dialog));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translate(GetParam().titleKey));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(state().statusWord(), "disconnected");
    if (GetParam().cancelType) {
        EXPECT_EQ(channel->count("on"), 0);
        EXPECT_TRUE(events().contains("connection_cancel"));
    }
    screenshot(root.get(), QString::fromStdString("home-refusal-" + GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomeRefusalTest,
    ::testing::Values(
        RefusalRow{"plan_expired",
                   [](HomeTest &test) {
                       static_cast<HomeRefusalTest &>(test).setScenario(
                           [](fake::SessionScenario &s) { s.endTime = "2001-01-01 00:00:00"; });
                   },
                   "planExpiredDialog", "plan_expired_title", "plan expired"},
        RefusalRow{"no_location",
                   [](HomeTest &test) {
                       static_cast<HomeRefusalTest &>(test).nodes().setNodeSelection(std::nullopt);
                   },
                   "noLocationDialog", "no_location_title", "invalid node"},
        RefusalRow{"host_refuses_on",
                   [](HomeTest &test) {
                       static_cast<HomeRefusalTest &>(test).channel->answerValue("on", QStringLiteral("2005"));
                   },
                   "connectionErrorDialog", "connection_failed_title", nullptr}),
    [](const auto &row) { return row.param.name; });

// The failure dialog shows the code of this attempt, never one left from an earlier one.
TEST_F(HomeTest, FailureDialogShowsThisAttemptsCode)
{
    start();
    signIn();
    chooseNode();
    channel->answerValue("on", QStringLiteral("2005"));
    tapConnect();
    app::AppDialog *first = expectDialog("connectionErrorDialog");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(textOf(first).contains("2005")) << textOf(first).toStdString();
    ASSERT_TRUE(waitIdle());
    closeDialogs();

    // "on" succeeds now, but the internet probe fails and the tunnel is switched off.
    SimulatedHost again(*channel);
    vpn->settings().setInternetTestValues({QStringLiteral("http://127.0.0.1:9/probe")}, true, true);
    tapConnect();
    app::AppDialog *second = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (app::AppDialog *dialog : dialogs())
            if (dialog != first)
                second = dialog;
        return second != nullptr;
    }, 20s));
    EXPECT_FALSE(textOf(second).contains("2005")) << textOf(second).toStdString();
    EXPECT_TRUE(textOf(second).contains("N/A")) << textOf(second).toStdString();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(state().statusWord(), "disconnected");
}

// A probe that never answers does not hold the attempt: past its wait for the verification the attempt ends
// with the connection error.
TEST_F(HomeTest, AttemptStopsWaitingForAVerificationThatNeverEnds)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    start();
    signIn();
    chooseNode();
    SimulatedHost host(*channel);
    vpn->settings().setInternetTestValues(
        {QStringLiteral("http://127.0.0.1:%1/probe").arg(silent.serverPort())}, true, true);
    tapConnect();
    // Every reading of the clock is an hour after the one before.
    auto readings = std::make_shared<int>(0);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    state().setClock([base, readings] { return base.addSecs(3600 * ++*readings); });
    EXPECT_NE(expectDialog("connectionErrorDialog"), nullptr);
    EXPECT_TRUE(waitIdle());
}

// Every later launch builds the home page again, and each build that finds the access refused says so:
// one dialog at a time, however many builds came, and another once it is closed.
TEST_F(HomeTest, RebuildsWithTheAccessRefusedLeaveOneDialog)
{
    start();
    signIn();
    channel->answerValue("access", QStringLiteral("5"));
    runTask(vpn->loadAccess());
    // A new home page where the old one was, as a launch handed over brings; the old one goes.
    QPointer<app::HomePage> built;
    const auto rebuild = [&] {
        QWidget *place = page()->parentWidget();
        delete built.data();
        built = new app::HomePage(pages.homeDependencies(), place);
        built->show();
        settle();
    };
    const auto refusals = [&] {
        int shown = 0;
        for (const QString &name : popupNames())
            shown += name == QLatin1String("vpnAccessErrorDialog");
        return shown;
    };
    const int asked = channel->count("access");
    constexpr int kBuilds = 12;
    for (int i = 0; i < kBuilds; ++i)
        rebuild();
    ASSERT_TRUE(spinUntil([&] { return channel->count("access") >= asked + kBuilds; }, 20s)) << channel->count("access") - asked << " " << popupNames().join(", ").toStdString();
    settle();
    EXPECT_EQ(refusals(), 1) << popupNames().join(", ").toStdString();
    screenshot(root.get(), QStringLiteral("home-access-refused-after-rebuilds"));

    closeDialogs();
    EXPECT_EQ(refusals(), 0);
    rebuild();
    ASSERT_NE(waitDialog(QStringLiteral("vpnAccessErrorDialog")), nullptr) << "a closed dialog frees its kind";
    EXPECT_EQ(refusals(), 1);
    delete built.data();
}

// Taps within 100 ms of the end of an attempt are the same tap; the first one later starts a new one.
TEST_F(HomeTest, TapsCloseToTheLastAttemptAreIgnored)
{
    start();
    signIn();
    chooseNode();
    tapConnect();
    ASSERT_TRUE(waitWord("connected"));
    ASSERT_TRUE(waitIdle());
    const QDateTime end = state().lastAttemptEnd();
    state().setClock([end] { return end.addMSecs(100); });
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(channel->count("off"), 0);
    state().setClock([end] { return end.addMSecs(101); });
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return channel->count("off") == 1; }));
    ASSERT_TRUE(waitIdle());
}

// The guest paths: the trial switched off, a trial from the connect button that connects, a refusal.
TEST_F(HomeTest, WithGuestModeOffTheConnectButtonAsksForAnAccount)
{
    setConfig({{"guest_mode_status", "off"}});
    start();
    tapConnect();
    app::AppDialog *dialog = expectDialog("accountRequiredDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pages.accountRequiredShown, 1);
    EXPECT_EQ(channel->count("on"), 0);
    screenshot(root.get(), "home-account-required");
}

// A trial from the connect button: the guest session comes, the node list comes again for the guest and
// keeps the chosen free node, and the connection starts right after.
TEST_F(HomeTest, GuestTrialFromTheConnectButtonSignsInAndConnects)
{
    setConfig({{"guest_mode_status", "on"}});
    start();
    chooseNode("free");
    tapConnect();
    app::AppDialog *trial = expectDialog("guestTrialDialog");
    ASSERT_NE(trial, nullptr);
    screenshot(root.get(), "home-guest-trial");
    auto *trialButton = trial->findChild<QAbstractButton *>("guestTrialButton");
    ASSERT_NE(trialButton, nullptr) << titleOf(trial).toStdString() << " / " << textOf(trial).toStdString();
    QTest::mouseClick(trialButton, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return users().user().has_value(); }));
    EXPECT_TRUE(users().user()->token.startsWith("guest-"));
    EXPECT_FALSE(users().isSignedIn());
    ASSERT_TRUE(waitWord("connected", 20s)) << state().statusWord().toStdString() << "; sent "
                                            << commands(*channel).join(",").toStdString() << "; open "
                                            << popupNames().join(",").toStdString();
    EXPECT_EQ(preferences->prefsGetBool("guest"), true);
    EXPECT_TRUE(events().contains("guest_mode"));
    ASSERT_TRUE(waitIdle());
}

TEST_F(HomeTest, GuestOverLimitMarksTheTrialUsedAndSaysSo)
{
    setConfig({{"guest_mode_status", "on"}});
    fake::AuthScenario scenario = auth->scenario();
    scenario.refusals["/api/v3/guest/get"] = "over limit guest";
    auth->setScenario(scenario);
    start();
    QTest::mouseClick(page()->findChild<QAbstractButton *>("homeLoginButton"), Qt::LeftButton);
    app::AppDialog *trial = expectDialog("guestTrialDialog");
    ASSERT_NE(trial, nullptr);
    auto *trialButton = trial->findChild<QAbstractButton *>("guestTrialButton");
    ASSERT_NE(trialButton, nullptr) << titleOf(trial).toStdString() << " / " << textOf(trial).toStdString();
    QTest::mouseClick(trialButton, Qt::LeftButton);
    app::AppDialog *failure = expectDialog("guestFailureDialog");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOf(failure), app::translate("guest_mode_limit_reached"));
    EXPECT_FALSE(state().guestOverlay().has_value());
    ASSERT_TRUE(spinUntil([&] { return preferences->prefsGetBool("guest") == true; }));
    screenshot(root.get(), "home-guest-failed");
}

// A button titled with the item for every footer ad, which closes the ad when pressed; counts the views made.
class StandInAdViews final : public app::PlacementAdViews {
public:
    QWidget *adView(const QJsonObject &item, std::function<void()> onClose, QWidget *parent) override
    {
        auto *ad = new QPushButton(item.value("title").toString(), parent);
        ad->setObjectName("standInAd");
        ad->setMinimumHeight(200);
        QObject::connect(ad, &QPushButton::clicked, ad, [onClose] { onClose(); });
        ++made;
        return ad;
    }
    int made = 0;
};

// The footer ad through the ad view that the content area gives the screen: a pinned item lies over the
// bottom edge, cut to 90 px, with as much room kept at the end of the column; any other item shows in place;
// closing an ad builds the screen again, which then takes the placement's next item.
class HomeFooterTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        pages.adViews = &standIns;
    }
    void TearDown() override
    {
        app::ContentPlacements::reset();
        HomeTest::TearDown();
    }
    static void offer(const QList<QJsonObject> &items)
    {
        app::ContentPlacements::setPlacementItems(app::AppIdentity::lang(), {{"home_footer", items}});
    }
    static QJsonObject item(const QString &title, const QString &behaviour)
    {
        return {{"title", title}, {"field_behavior", behaviour}, {"field_target", QJsonArray{"anonymous", "guest"}}};
    }
    app::HomeFooter &footer() const { return *page()->footer(); }
    StandInAdViews standIns;
};

TEST_F(HomeFooterTest, PinnedAdLiesOverTheBottomEdgeWithItsRoomKept)
{
    offer({item("Pinned", "anchor_bottom")});
    start();
    ASSERT_TRUE(spinUntil([&] { return footer().anchoredView() && footer().anchoredAdHeight() > 0; }));
    QWidget *pinned = footer().anchoredView();
    EXPECT_EQ(pinned->objectName(), "anchoredAdKey");
    EXPECT_EQ(pinned->height(), 90);
    EXPECT_EQ(pinned->geometry().bottom(), page()->height() - 1);
    EXPECT_EQ(pinned->width(), page()->width());
    EXPECT_EQ(page()->findChild<QWidget *>("anchoredAdSpace")->height(), 90);
    EXPECT_EQ(footer().inPlaceView(), nullptr);
    // State changes rebuild the page; the ad shown stays the same view.
    const int made = standIns.made;
    vpn->notifyListeners();
    settle();
    EXPECT_EQ(standIns.made, made);
    screenshot(root.get(), "home-footer-pinned");

    offer({item("Inline", "")});
    QTest::mouseClick(pinned->findChild<QPushButton *>("standInAd"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return footer().inPlaceView() != nullptr; }));
    EXPECT_EQ(footer().anchoredView(), nullptr);
    EXPECT_EQ(footer().anchoredAdHeight(), 0);
    auto *inline_ = footer().inPlaceView()->findChild<QPushButton *>("standInAd");
    ASSERT_NE(inline_, nullptr);
    EXPECT_EQ(inline_->text(), "Inline");
    EXPECT_TRUE(page()->findChild<QWidget *>("homeScroll")->isAncestorOf(inline_));
    screenshot(root.get(), "home-footer-inline");

    offer({});
    QTest::mouseClick(inline_, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !footer().footerAd().has_value(); }));
    EXPECT_EQ(footer().inPlaceView(), nullptr);
}

// The home popup: shown on a visit while the count is under the limit, not once it is reached, and again
// for a new text.
TEST_F(HomeTest, HomePopupFollowsItsLimit)
{
    setConfig({{"home_popup", "Summer sale"}, {"popup_display_limit", "2"}});
    app::RemoteConfig::instance().derived().popupDisplayLimit = 2;
    auto visit = [&]() -> bool {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        start();
        app::AppDialog *popup = nullptr;
        popup = waitDialog("homePopup", 1500ms);
        if (!popup)
            return false;
        closeDialogs();
        spinUntil([&] { return !state().homePopupShowing(); });
        return true;
    };
    EXPECT_TRUE(visit());
    EXPECT_TRUE(visit());
    EXPECT_FALSE(visit());
    EXPECT_EQ(preferences->prefsGetInt("homeNoticePopupCount"), 2);
    setConfig({{"home_popup", "Winter sale"}});
    EXPECT_TRUE(visit());
    EXPECT_EQ(preferences->prefsGetInt("homeNoticePopupCount"), 1);
}

// The window shown again (the tray's Show, a later launch) is a resume: the notice the user has just closed
// does not come back with it, while a new notice does.
TEST_F(HomeTest, ShowingTheWindowAgainDoesNotBringBackTheClosedNotice)
{
    setConfig({{"home_popup", "Summer sale"}, {"popup_display_limit", "3"}});
    app::RemoteConfig::instance().derived().popupDisplayLimit = 3;
    start();
    ASSERT_NE(waitDialog("homePopup", 1500ms), nullptr);
    closeDialogs();
    spinUntil([&] { return !state().homePopupShowing(); });
    for (int shown = 0; shown < 3; ++shown) {
        state().onAppLifecycleChange(Qt::ApplicationInactive);
        state().onAppLifecycleChange(Qt::ApplicationActive);
        EXPECT_EQ(waitDialog("homePopup", 800ms), nullptr) << "shown again " << shown + 1;
    }
    setConfig({{"home_popup", "Winter sale"}});
    state().onAppLifecycleChange(Qt::ApplicationActive);
    EXPECT_NE(waitDialog("homePopup", 1500ms), nullptr) << "a new notice shows";
    closeDialogs();
}

// A tunnel whose probe failed and that then goes down shows the connection error once, when a failed
// probe switches the tunnel off.
TEST_F(HomeTest, UnverifiedTunnelGoingDownShowsTheErrorOnce)
{
    vpn->settings().setInternetTestValues({QStringLiteral("http://127.0.0.1:9/")}, true, true);
    start();
    vpn->setTunneled(true);
    vpn->setConnected(app::Verification::Failed);
    vpn->notifyListeners();
    settle();
    vpn->setTunneled(false);
    vpn->notifyListeners();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
    vpn->notifyListeners();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
}

// The status timer runs exactly while the tunnel counts as connected; disposal stops every timer and the
// connectivity subscription.
TEST_F(HomeTest, TimersFollowTheTunnelAndStopAtDisposal)
{
    start();
    EXPECT_FALSE(state().statusTimerActive());
    vpn->setTunneled(true);
    vpn->notifyListeners();
    settle();
    EXPECT_TRUE(state().statusTimerActive());
    EXPECT_EQ(connectivity->listeners.size(), 1);
    std::shared_ptr<app::HomePageState> kept = state().shared_from_this();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept->statusTimerActive());
    EXPECT_FALSE(kept->mounted());
    EXPECT_TRUE(connectivity->listeners.isEmpty());
    vpn->setTunneled(false);
    vpn->notifyListeners();
    EXPECT_TRUE(kept->statusWord() != "disconnected");
}

// The first connectivity event without a network does nothing; the first with one starts no detection
// while the public address is known.
TEST_F(HomeTest, FirstNetworkReportIsGated)
{
    start();
    connectivity->send({platform::ConnectionKind::None});
    EXPECT_FALSE(state().networkSeen());
    connectivity->send({platform::ConnectionKind::Ethernet});
    EXPECT_TRUE(state().networkSeen());
}

// The host's call that the helper went away reaches the controller once the home screen listens.
TEST_F(HomeTest, HelperUnavailableTakesTheTunnelDown)
{
    start();
    vpn->setTunneled(true);
    vpn->notifyListeners();
    settle();
    ASSERT_TRUE(channel->deliver(QStringLiteral("vpn_helper_unavailable")));
    settle();
    EXPECT_FALSE(vpn->tunneled());
    EXPECT_EQ(state().statusWord(), "disconnected");
}

// The first start's access check: in helper mode a helper that is not installed yet is the expected state
// (the first connect installs it), so only a real refusal shows its dialog; the other back-end shows any
// failing code.
TEST_F(HomeTest, StartAccessCheckShowsOnlyARealRefusal)
{
    struct Case {
        bool helperMode;
        const char *code;
        bool dialog;
    };
    for (const Case &c : {Case{true, "1000", false}, Case{true, "2000", true}, Case{false, "1000", true}}) {
        SCOPED_TRACE(std::string(c.code) + (c.helperMode ? " helper" : " packet tunnel"));
        app::VpnController::overridePacketTunnelPresent(!c.helperMode);
        channel->answerValue("access", QString::fromLatin1(c.code));
        runTask(vpn->loadAccess());
        ASSERT_EQ(vpn->accessCode(), QString::fromLatin1(c.code));
        start();
        const bool shown = waitDialog("vpnAccessErrorDialog", std::chrono::milliseconds(c.dialog ? 10000 : 1500)) != nullptr;
        EXPECT_EQ(shown, c.dialog);
        if (shown)
            saveScreenshot(root.get(), QStringLiteral("home-access-refused-") + QLatin1String(c.code));
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace mirrow::test

namespace mirrow::test {
namespace {

// A free user may not keep a "regular" node, nor a user who is not vip a "vip" one, whichever of the two is
// restored last: the user, or the nodes store's saved selection.
TEST_F(HomeTest, ANodeTheUserMayNotUseIsDroppedWhenTheSelectionArrivesAfterTheUser)
{
    const struct {
        const char *userType;
        const char *nodeType;
        bool kept;
    } kCases[] = {
        {"free", "regular", false},
        {"regular", "vip", false},
        {"free", "free", true},
        {"vip", "vip", true},
    };
    setScenario([](fake::SessionScenario &scenario) { scenario.type = "free"; });
    start();
    for (const auto &row : kCases) {
        setScenario([&](fake::SessionScenario &scenario) { scenario.type = row.userType; });
        signIn();
        ASSERT_TRUE(spinUntil([&] { return users().user()->type == QLatin1String(row.userType); })) << row.userType;
        settle();
        app::NodeSelection restored;
        restored.type = QString::fromLatin1(row.nodeType);
        restored.region = QStringLiteral("jp_tokyo");
        // As the store's restore does: the selection, then its listeners.
        nodes().setNodeSelection(restored);
        nodes().notifyListeners();
        QTest::qWait(100);
        settle();
        EXPECT_EQ(nodes().selection().has_value(), row.kept) << row.userType << " user, " << row.nodeType << " node";
        nodes().setNodeSelection(std::nullopt);
    }
}

}  // namespace
}  // namespace mirrow::test
