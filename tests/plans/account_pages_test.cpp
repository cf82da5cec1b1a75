// The account page and the plans page as the running program shows them: the real root view, router and
// account stores over the fake service, opened by route name and from the account menu, in both skins.
#include "root_plans_fixture.h"

#include <QPointer>

namespace mirrow::test {
namespace {

// A switch text that is on for every macOS version, used to turn on the account deletion.
const char *const kSwitchOn = R"({"status": "on", "macos": "all"})";

// The badge and label of each user type.
struct TypeCase {
    // Names the test, while type is what the service reports and badge is the expected look.
    const char *name;
    const char *type;
    const char *badge;
};
// The last row has a type without a badge of its own. It wears the free badge but keeps the label
// of its own type.
const TypeCase kTypeCases[] = {
    {"vip", "vip", "vip"},
    {"regular", "regular", "regular"},
    {"free", "free", "free"},
    {"type_without_a_badge", "svip", "free"},
};

// Runs the account page once for each user type, in one skin.
class AccountTypeTest : public AccountPagesTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(AccountTypeTest, EachUserTypeWearsItsBadgeAndItsOwnLabel)
{
    const TypeCase &c = GetParam();
    // The scenario is set before the start, so the first answers of the service already carry this
    // type and name.
    setScenario([&](fake::SessionScenario &s) {
        s.type = c.type;
        s.name = "demo";
    });
    startAs("mirrow");
    auto *page = open<app::AccountPage>("account");
    ASSERT_NE(page, nullptr);
    // The page can be open before the user's status has arrived, so the type is awaited before
    // label and badge are read.
    ASSERT_TRUE(spinUntil([&] { return page->userType() == QLatin1String(c.type); })) << page->userType().toStdString();
    auto *badge = page->findChild<QWidget *>(QStringLiteral("accountBadge"));
    ASSERT_NE(badge, nullptr);
    auto *label = page->findChild<QLabel *>(QStringLiteral("accountBadgeLabel"));
    // The label key is built from the type, so "vip" reads "vip_user" and "svip" reads "svip_user"
    // even though the latter wears the free badge.
    EXPECT_EQ(label->text(), app::translate(QString::fromLatin1(c.type) + QStringLiteral("_user")));
    EXPECT_EQ(app::badgeTypeOf(page->userType()), QLatin1String(c.badge));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("accountGreeting"))->text(), "Hello, demo");
}

INSTANTIATE_TEST_SUITE_P(Types, AccountTypeTest, ::testing::ValuesIn(kTypeCases), rowName<TypeCase>);

// Repeats the tests below in each skin, so an expectation that differs between skins has to be
// worked out from the parameter or from the current look.
class AccountSkinsTest : public AccountPagesTest, public ::testing::WithParamInterface<PlansSkin> {};

TEST_P(AccountSkinsTest, TheAccountPageShowsTheUsersPlansAndLeadsOn)
{
    // The deletion is off by default and the page then has no delete button at all, so the switch
    // is set before the program starts.
    app::RemoteConfig::instance().replace({{QStringLiteral("acc_deletion_status"), QString::fromLatin1(kSwitchOn)}});
    servePlans();
    startAs(GetParam().appId);
    auto *page = open<app::AccountPage>("account");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->deleteButton(), nullptr) << "the deletion is on";
    EXPECT_TRUE(page->deleteButton()->isVisible());
    EXPECT_EQ(page->deleteButton()->text(), app::translate("delete_account"));
    // The plan rows and the number of bound devices are both awaited, because the checks after
    // this read data from the service.
    ASSERT_TRUE(spinUntil([&] { return page->plans()->radioOf("O-3") != nullptr && page->plans()->boundDevices() == 3; }));
    settle();
    EXPECT_EQ(page->plans()->selectedOrder(), "O-1");
    app::AccountSummaryCard *summary = page->summaryCard();
    // The score is divided by ten and cut to a whole number, so 125 shows as 12 and not as 12.5 or
    // 13.
    EXPECT_EQ(summary->pointsButton()->valueText(), "12") << "a tenth of the service's score 125";
    EXPECT_FALSE(summary->planButton()->valueRed());
    shot(QStringLiteral("account-page"), GetParam().name);

    // The edit button leads to the account management page.
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("accountEditButton")), Qt::LeftButton);
    // The click starts a navigation, so the management page is looked for under the root until it
    // appears.
    EXPECT_TRUE(spinUntil([&] {
        return root->findChild<QWidget *>(QStringLiteral("accountManagePage")) != nullptr;
    }));
}

TEST_P(AccountSkinsTest, ThePlansPageListsAccessesAndSwitchesWithADeviceWarning)
{
    servePlans();
    startAs(GetParam().appId);
    // The tours asked for while the page opens.
    shell.tours.clear();
    auto *page = open<app::MyPlansPage>("myPlans");
    ASSERT_NE(page, nullptr);
    // Compares two conditions, so it fails both when vesk shows no tour and when another skin
    // shows one.
    EXPECT_EQ(shell.tours.contains(QStringLiteral("myPlans")), QLatin1String(GetParam().appId) == QLatin1String("vesk"))
        << "only the alias look's plans page shows its tour";
    app::MyPlansSection *plans = page->section();
    ASSERT_TRUE(spinUntil([&] { return plans->radioOf("O-3") != nullptr && plans->boundDevices() == 3; }));
    settle();
    const auto rowText = [&](const char *oid, const char *part) {
        QRadioButton *radio = plans->radioOf(QString::fromLatin1(oid));
        auto *label = radio ? radio->parentWidget()->findChild<QLabel *>(QLatin1String(part)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };
    // O-1 is the plan in use, so it shows the time left, with a plus for the part of a day beyond
    // three. O-2 is not running and shows its full length.
    EXPECT_EQ(rowText("O-1", "planDays"), "3+ days") << "the plan in use counts down to its end";
    EXPECT_EQ(rowText("O-2", "planDays"), "30 days") << "another plan counts its length";
    // One device takes the singular text and two take the plural one, which are separate
    // translation keys.
    EXPECT_EQ(rowText("O-1", "planDevices"), app::translate("plan_device", std::nullopt, {{"count", "1"}}));
    EXPECT_EQ(rowText("O-2", "planDevices"), app::translate("plan_device_plural", std::nullopt, {{"count", "2"}}));
    // The two rows expect different date forms, slashes for O-2 and hyphens for O-3.
    EXPECT_EQ(rowText("O-2", "planPayTime"), QDateTime::currentDateTime().addDays(-5).toString("yyyy/MM/dd"));
    EXPECT_EQ(rowText("O-3", "planPayTime"), QDateTime::currentDateTime().addDays(-60).toString("yyyy-MM-dd"));
    EXPECT_FALSE(plans->radioOf("O-3")->isEnabled()) << "a disabled plan cannot be chosen";
    EXPECT_TRUE(plans->radioOf("O-1")->isChecked());
    // A look that draws the plans as a framed page has no separate heading, so the expectation
    // follows the current look.
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("myPlansHeading")) != nullptr,
              !app::currentCardLook().plansAsFramedPage);
    shot(QStringLiteral("my-plans"), GetParam().name);

    // Another plan for fewer devices than are bound: the warning, and a cancel leaves the plan in use.
    QTest::mouseClick(plans->radioOf("O-2"), Qt::LeftButton);
    // O-2 allows two devices while three are bound, which is why the dialog carries the warning.
    app::ConfirmDialog *confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    auto *warning = confirm->findChild<QLabel *>(QStringLiteral("planSwitchWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), app::translate("switch_plan_confirm_body"));
    shot(QStringLiteral("my-plans-switch-warning"), GetParam().name);
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    settle();
    // The click had already moved the radio mark, so the stored selection and both buttons are
    // checked for the return to O-1.
    EXPECT_EQ(plans->selectedOrder(), "O-1");
    EXPECT_TRUE(plans->radioOf("O-1")->isChecked());
    EXPECT_FALSE(plans->radioOf("O-2")->isChecked());

    // Confirmed: the service switches, the page marks the new plan.
    ASSERT_TRUE(confirmSwitchTo(plans, "O-2"));
    app::AppDialog *result = waitDialog(QStringLiteral("planSwitchResultDialog"));
    ASSERT_NE(result, nullptr) << popupNames().join(", ").toStdString();
    EXPECT_EQ(titleOf(result), app::translate("plan_switch_success_title"));
    // When the result shows, the switch must be over and the overlay gone, or the page would stay
    // blocked behind the dialog.
    EXPECT_FALSE(plans->switching());
    EXPECT_FALSE(popupNames().contains("loadingOverlay")) << popupNames().join(", ").toStdString();
    EXPECT_EQ(plans->selectedOrder(), "O-2");
    // The button is fetched anew on each pass and may be null, so the check holds even if the rows
    // are rebuilt after the switch.
    EXPECT_TRUE(spinUntil([&] { return plans->radioOf("O-2") && plans->radioOf("O-2")->isChecked(); }));
}

// Orders the service lists with fields left out: each row says what it knows and shows the dash for what it
// does not, never a blank name or a zero that reads as a fact.
TEST_P(AccountSkinsTest, PlanRowsShowAFallbackForWhatTheServiceLeftOut)
{
    // Taken once, so all times in the scenario are counted from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // O-1 is complete, O-2 lacks a name but has a pid, and O-3 has neither. The extra 3600 seconds
    // on O-1 keep ten whole days ahead while the test runs, which gives "10+ days".
    editAccount([&](fake::AccountScenario &s) {
        fake::Json noName = order("O-2", "enable", serverTime(now.addDays(-5)), 3000, 0);
        noName.set("pid", fake::Json::string("vip-month"));
        s.accesses = {planAccess("O-1", "enable", "Monthly", now.addDays(-2), now.addDays(10).addSecs(3600), 30 * 86400, 1), noName,
                      order("O-3", "disable", serverTime(now.addDays(-60)), 1000, 0)};
    });
    setScenario([](fake::SessionScenario &s) {
        // Makes O-1 the plan in use, so its row counts down to its end.
        s.oid = "O-1";
        s.deviceTokenIds = {17};
    });
    startAs(GetParam().appId);
    auto *page = open<app::MyPlansPage>("myPlans");
    ASSERT_NE(page, nullptr);
    app::MyPlansSection *plans = page->section();
    // O-3 is the last order in the scenario, so its button serves as the sign that the list has
    // been filled.
    ASSERT_TRUE(spinUntil([&] { return plans->radioOf("O-3") != nullptr; }));
    settle();
    const auto rowText = [&](const char *oid, const char *part) {
        QRadioButton *radio = plans->radioOf(QString::fromLatin1(oid));
        auto *label = radio ? radio->parentWidget()->findChild<QLabel *>(QLatin1String(part)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };
    const QString dash = QStringLiteral("\u2014");
    // The plus is left empty, because a dash for an unknown number must not read as "more than".
    // The keys are tried in order, the one with the plus first.
    const QString unknownDays = app::translateFirst({"plan_switch_days_remain_plus", "plan_switch_days_remain"}, std::nullopt,
                                                    {{"days", dash}, {"day_unit", app::translate("day_unit")}, {"day_plus", ""}});
    const QString unknownDevices = app::translate("plan_device_plural", std::nullopt, {{"count", dash}});
    struct Row {
        const char *oid;
        QString name, days, devices;
    };
    // The name falls back in two steps: O-2 shows its pid "vip-month", and O-3, without a pid,
    // shows the dash. Days and devices have no such second source and go straight to the dash.
    for (const Row &row : {Row{"O-1", "Monthly", "10+ days", app::translate("plan_device", std::nullopt, {{"count", "1"}})},
                           Row{"O-2", "vip-month", unknownDays, unknownDevices},
                           Row{"O-3", dash, unknownDays, unknownDevices}}) {
        // Adds the order id to any failure message, since all rows share the same three checks.
        SCOPED_TRACE(row.oid);
        EXPECT_EQ(rowText(row.oid, "planName"), row.name);
        EXPECT_EQ(rowText(row.oid, "planDays"), row.days);
        EXPECT_EQ(rowText(row.oid, "planDevices"), row.devices);
    }
    shot(QStringLiteral("my-plans-fallbacks"), GetParam().name);
}

// Runs every AccountSkinsTest case with each skin in kPlansSkins.
INSTANTIATE_TEST_SUITE_P(Skins, AccountSkinsTest, ::testing::ValuesIn(kPlansSkins), plansSkinName);

TEST_F(AccountPagesTest, ARefusedOrDroppedSwitchEndsTheOverlayAndKeepsThePlan)
{
    servePlans();
    // A reason set here makes the service refuse the switch with that text.
    editAccount([](fake::AccountScenario &s) { s.planSwitchReason = "plan locked"; });
    startAs("mirrow");
    app::MyPlansSection *plans = openServedPlans();
    ASSERT_NE(plans, nullptr) << "the plans page lists the served plans";

    ASSERT_TRUE(confirmSwitchTo(plans, "O-2"));
    app::AppDialog *failed = waitDialog(QStringLiteral("planSwitchResultDialog"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(titleOf(failed), app::translate("plan_switch_failed_title"));
    // The service's own reason is shown word for word under the failure title.
    EXPECT_EQ(failed->paragraphs().join("\n"), "plan locked");
    EXPECT_EQ(plans->selectedOrder(), "O-1") << "the radio returns to the plan in use";
    EXPECT_FALSE(plans->switching());
    shot(QStringLiteral("my-plans-switch-failed"), "product");
    // The first result dialog is closed before the second attempt, so the later check that no such
    // dialog is open cannot be upset by this one.
    app::closeDialogLayer(failed);
    settle();

    // The service no longer accepts the session: the session's own flow takes over, and the page's overlay
    // and switch still end.
    editAccount([](fake::AccountScenario &s) { s.planSwitchReason = "invalid token"; });
    ASSERT_TRUE(confirmSwitchTo(plans, "O-2"));
    // Both are awaited together: a flag left set or an overlay left open would each block the page
    // after the session has ended.
    EXPECT_TRUE(spinUntil([&] { return !plans->switching() && !popupNames().contains("loadingOverlay"); }))
        << popupNames().join(", ").toStdString();
    app::AppDialog *loggedOut = waitLoggedOutDialog();
    ASSERT_NE(loggedOut, nullptr) << popupNames().join(", ").toStdString();
    // The signed-out dialog already explains what happened, so a second dialog about the failed
    // switch must not join it.
    EXPECT_FALSE(popupNames().contains("planSwitchResultDialog")) << popupNames().join(", ").toStdString();

    // Its answer signs out and returns home, all within this test.
    app::closeDialogLayer(loggedOut);
    // Signing out and clearing the dialog's mark happen after the close, so both are awaited
    // before the page is looked for.
    EXPECT_TRUE(spinUntil([&] { return !users()->isSignedIn() && !users()->invalidSessionDialogShown(); }));
    EXPECT_TRUE(spinUntil([&] { return visible<app::MyPlansPage>() == nullptr; })) << "the app returns home";
}

TEST_F(AccountPagesTest, ASessionEndedOnAClosedScreenLeavesTheNextScreenAlone)
{
    servePlans();
    // The refused session is set up before the start, so the very first switch ends it.
    editAccount([](fake::AccountScenario &s) { s.planSwitchReason = "invalid token"; });
    startAs("mirrow");
    app::MyPlansSection *plans = openServedPlans();
    ASSERT_NE(plans, nullptr) << "the plans page lists the served plans";
    ASSERT_TRUE(confirmSwitchTo(plans, "O-2"));
    app::AppDialog *loggedOut = waitLoggedOutDialog();
    ASSERT_NE(loggedOut, nullptr) << popupNames().join(", ").toStdString();

    // The dialog is answered and its screen taken down before the session's flow returns home; the screen
    // mounted next keeps the page it opened.
    app::closeDialogLayer(loggedOut);
    settle();
    // Destroys the whole screen while the sign-out begun by the dialog may still have steps to
    // run.
    root.reset();
    // Widgets marked for later deletion are removed now, so nothing of the old screen is left when
    // the next one is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The new screen starts without a signed-in user and in another skin.
    startAs("vesk", false);
    // The pointer turns null by itself if the page is deleted, so the checks never touch a dead
    // widget.
    QPointer<app::AccountMenuPage> menu = open<app::AccountMenuPage>("accountMenu");
    ASSERT_NE(menu, nullptr);
    // Gives the earlier screen's flow half a second to do its late return home, if it still would.
    // There is no event to wait for when nothing should happen.
    QTest::qWait(500);
    EXPECT_NE(visible<app::AccountMenuPage>(), nullptr) << "the earlier screen's sign-out sent this one home";
}

TEST_F(AccountPagesTest, TheAccountMenusEntriesLeadToTheAccountAndPlansPages)
{
    servePlans();
    // The value is a list of groups, here one group with two entries. It is applied and loaded
    // before the start, so the menu is built with these rows.
    app::RemoteConfig::instance().replace(
        {{QStringLiteral("account_menus"), QStringLiteral(R"([[{"route": "account"}, {"route": "myPlans"}]])")}});
    runTask(app::loadAccountMenus(app::RemoteConfig::instance().value(QStringLiteral("account_menus"))));
    startAs("vesk");
    // Choosing a row leaves the menu, so the menu is opened again for each route.
    for (const char *route : {"myPlans", "account"}) {
        SCOPED_TRACE(route);
        QPointer<app::AccountMenuPage> menu = open<app::AccountMenuPage>("accountMenu");
        ASSERT_NE(menu, nullptr);
        QWidget *row = nullptr;
        // The row is looked up on every pass and falls back to null when the menu has gone. It
        // must also be visible, because a click on a hidden row would not act like a user's.
        spinUntil([&] {
            row = menu ? menu->findChild<QWidget *>(QStringLiteral("menu_") + QLatin1String(route)) : nullptr;
            return row && row->isVisible();
        }, std::chrono::seconds(10));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Each route has its own page class, so the route text decides which visible page counts
        // as arrival.
        const bool reached = spinUntil([&] {
            return QLatin1String(route) == QLatin1String("myPlans") ? visible<app::MyPlansPage>() != nullptr
                                                                     : visible<app::AccountPage>() != nullptr;
        }, std::chrono::seconds(10));
        EXPECT_TRUE(reached) << "the menu's row opens its page";
    }
}

TEST_F(AccountPagesTest, AGuestIsAskedToSignIn)
{
    // Starts without a signed-in user. The page still opens and shows the free type with an empty
    // name, while the dialog asking to sign in comes on its own a little later.
    startAs("vesk", false);
    auto *page = open<app::AccountPage>("account");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->userType(), "free");
    EXPECT_EQ(page->userName(), "");
    // No configuration is applied here, so this also pins the default that the tests with the
    // deletion switch rely on.
    EXPECT_EQ(page->deleteButton(), nullptr) << "the deletion is off by default";
    EXPECT_TRUE(spinUntil([&] { return popupNames().contains("accountRequiredDialog"); })) << popupNames().join(", ").toStdString();
    shot(QStringLiteral("account-page-guest"), "alias");
}

}  // namespace
}  // namespace mirrow::test

#include <QLineEdit>

#include "content_endpoints.h"

namespace mirrow::test {
namespace {

// Adds the service's content endpoints and turns the deletion on, so a test can follow it from the
// button to the service's record.
class AccountDeletionFromPageTest : public AccountPagesTest {
protected:
    void SetUp() override
    {
        AccountPagesTest::SetUp();
        // A failed assertion in the base SetUp leaves that function alone, so it is checked here
        // before the service is used.
        ASSERT_FALSE(HasFatalFailure());
        fake::addContentEndpoints(service, content);
        // The deletion asks through the program's own dialogs, which the root view's session carries.
        app::RemoteConfig::instance().replace({{QStringLiteral("acc_deletion_status"), QString::fromLatin1(kSwitchOn)}});
    }
    // Shared with the endpoints added above, so the test reads from it which accounts the service
    // was asked to delete.
    std::shared_ptr<fake::ContentEndpointState> content = std::make_shared<fake::ContentEndpointState>();
};

TEST_F(AccountDeletionFromPageTest, ADeclinedDeletionChangesNothingAndAConfirmedOneAsksNoSignIn)
{
    startAs("mirrow");
    auto *page = open<app::AccountPage>("account");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->deleteButton(), nullptr);
    // A status request still under way is allowed to finish first, so its answer cannot arrive in
    // the middle of the deletion.
    ASSERT_TRUE(spinUntil([&] { return !users()->services().api->marks().isInFlight(QStringLiteral("user_status")); }));

    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    app::ConfirmDialog *confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    confirm->cancelButton()->click();
    settle();
    EXPECT_FALSE(page->accountDeleted());
    EXPECT_TRUE(users()->isSignedIn());
    // Shows that the refusal never reached the service, beyond the page and the session staying as
    // they were.
    EXPECT_TRUE(content->scenario().deletedUids.empty());

    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    // Waits for a dialog that has a text field, since the confirmation has to be typed and the
    // button alone is not enough.
    ASSERT_TRUE(spinUntil([&] {
        confirm = waitConfirm();
        return confirm && confirm->findChild<QLineEdit *>() != nullptr;
    }));
    // The phrase to type is the translated one, so the test works in whatever language the program
    // runs.
    confirm->findChild<QLineEdit *>()->setText(app::translate(QStringLiteral("confirm_delete_account")));
    confirm->confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !users()->user().has_value(); }, std::chrono::seconds(10))) << "the deletion signs out";
    EXPECT_TRUE(page->accountDeleted());
    // Leaves time for a wrongly shown sign-in dialog to appear, because the page is still open and
    // now has no user.
    QTest::qWait(500);
    EXPECT_FALSE(popupNames().contains("accountRequiredDialog")) << "a deleted account is not asked to sign in again";
    // Comparing the whole list shows that the account was deleted once, and that the declined
    // attempt added nothing.
    EXPECT_EQ(content->scenario().deletedUids, std::vector<std::string>{"1001"});
}

}  // namespace
}  // namespace mirrow::test
