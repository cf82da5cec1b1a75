// The referral page as the running program shows it, against the fake service over a real socket: the
// code and its QR, the reload per account, scrolling to a section, and the guarded point actions.
#include "referral_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include "api/account/points_actions.h"
#include "store/store_model.h"
#include "ui/referral/agent_card.h"
#include "ui/referral/agent_page.h"
#include "ui/referral/referral_page.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/signin/signin_widgets.h"

namespace mirrow::test {
namespace {

// Calls are counted by these paths. They must match what the program requests, or a check for zero
// calls would pass without proving anything.
const std::string kRedeemPath = "/api/v3/points/redeem";
const std::string kWithdrawPath = "/api/v3/user/usdt/withdraw";
const std::string kAgentStatusPath = "/api/v3/user/agent/status";
const std::string kOptionsPath = "/api/v3/user/usdt/withdrawal-options";
const std::string kPlansPath = "/api/v3/plan/get";

class ReferralPageTest : public PointsPagesTest {
protected:
    // Opens "share" and waits until its point plans and (signed in) its withdrawal option are in.
    app::ReferralPage *openReferral(const std::optional<QVariantMap> &params = std::nullopt)
    {
        // EXPECT with an explicit return, because the fatal ASSERT macros work only in functions
        // returning void.
        app::ReferralPage *page = open<app::ReferralPage>(QStringLiteral("share"), params);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        // Plans and options arrive by separate requests after the page is visible. Pressing a
        // button before they are in would test a half-loaded page.
        EXPECT_TRUE(spinUntil([&] { return !store<app::StoreModel>()->pointPlans().isEmpty(); }));
        if (users()->isSignedIn()) {
            EXPECT_TRUE(spinUntil([&] { return page->selectedWithdrawalOption().has_value(); }));
        }
        settle();
        return page;
    }
    // The score is in tenths of a point, so 1250 shows as a balance of 125. It changes the service
    // alone; a signed-in page needs refreshUser() to notice.
    void setScore(long long score)
    {
        setScenario([score](fake::SessionScenario &s) { s.score = score; });
    }
    // Passing nullopt leaves the account without an agent record.
    void setAgent(const std::optional<fake::Json> &agent)
    {
        editAccount([agent](fake::AccountScenario &s) { s.agent = agent; });
    }
};

// Adds the skin parameter on top of the shared fixture, so that the plain TEST_F cases run once
// and not once per skin.
class ReferralSkins : public ReferralPageTest, public ::testing::WithParamInterface<PointsSkin> {};

TEST_P(ReferralSkins, ShowsTheUsersCodeAsAScannableLinkAndEachTab)
{
    // Record and score are set before start(), so the program's first fetch already returns them.
    setAgent(agentRecord("active", "TXq2y7Bv9KpL3mN8"));
    setScore(1250);
    start(GetParam().appId);
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);
    auto *qr = child<app::QrCodeView>(QStringLiteral("referralQr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_LE(qr->width(), 160);
    // Reads the code back from the widget itself: the configured link, then "?u=" and the uid
    // 1001.
    EXPECT_EQ(decodeQr(qr), "https://127.0.0.1/invite?u=1001");
    EXPECT_EQ(child<QLabel>(QStringLiteral("referralCode"))->text(), "1001");
    EXPECT_EQ(child<QLabel>(QStringLiteral("balanceValue"))->text(), "125");
    // Label and selection are compared through the program's own label function, so the test holds
    // the two together without fixing the wording.
    EXPECT_EQ(page->planSelector()->currentText(), app::pointPlanLabel(page->selectedPlan().value()));
    EXPECT_EQ(page->planSelector()->palette().color(QPalette::ButtonText).rgba(), app::kMutedFieldText)
        << "the picker's text in the muted black of its items";
    screenshot(QStringLiteral("referral-top"), GetParam().name);
    page->scrollToSection(QStringLiteral("redeem"));
    // Gives the scroll time to come to rest before the picture is taken.
    QTest::qWait(600);
    screenshot(QStringLiteral("referral-redeem"), GetParam().name);

    page->pointsTabs()->setCurrentIndex(1);
    // child() sees visible widgets only, so the wallet label is found once the second tab is
    // really showing.
    ASSERT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("walletAddress")) != nullptr; }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("walletAddress"))->text(), "TXq2y7Bv9KpL3mN8");
    EXPECT_EQ(page->optionSelector()->currentText(), app::withdrawalOptionLabel(*page->selectedWithdrawalOption()));
    EXPECT_NE(child(QStringLiteral("withdrawSubmitButton")), nullptr);
    page->scrollToSection(QStringLiteral("withdraw"));
    QTest::qWait(600);
    screenshot(QStringLiteral("referral-withdraw"), GetParam().name);

    // The agent's rules were chosen for an active agent once the record arrived.
    EXPECT_EQ(page->rulesTabs()->currentIndex(), 1);
    page->scrollToSection(QStringLiteral("rules"));
    QTest::qWait(600);
    screenshot(QStringLiteral("referral-rules-agent"), GetParam().name);
    // Goes back from the agent's rules to the first tab, whose body must be there although the
    // test supplies no rules text.
    page->rulesTabs()->setCurrentIndex(0);
    settle();
    EXPECT_NE(child<QLabel>(QStringLiteral("shareMethodBody")), nullptr) << "the built-in rules without a server text";
    page->scrollToSection(QStringLiteral("agent"));
    QTest::qWait(600);
    EXPECT_EQ(child<QLabel>(QStringLiteral("agentCardTitle"))->text(), app::translate("agent_active_title"));
    screenshot(QStringLiteral("referral-rules-agent-card"), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Skins, ReferralSkins, ::testing::ValuesIn(kPointsSkins), pointsSkinName);

// One setting of the feature flag and the tabs it must leave.
struct ScrollRow {
    const char *name;
    // With nullopt the key is left out of the configuration altogether, which tests the default.
    std::optional<QString> featureStatus;
    // Expected number of tabs on the points card.
    int tabs;
    // Index of the tab that must be current after the scroll.
    int tabAfter;
};
// Both rows ask for "withdraw". With the flag off only one tab remains, so the page must still
// scroll to the card but stay on index 0.
const ScrollRow kScrollRows[] = {
    {"withdrawOn", std::nullopt, 2, 1},
    {"withdrawOff", QStringLiteral(R"({"withdraw": false})"), 1, 0},
};
class ScrollToWithdraw : public ReferralPageTest, public ::testing::WithParamInterface<ScrollRow> {};

TEST_P(ScrollToWithdraw, BringsThePointsCardIntoViewOnTheTabThatExists)
{
    app::RemoteConfig::Values config;
    if (GetParam().featureStatus)
        config.insert(QStringLiteral("agent_feature_status"), *GetParam().featureStatus);
    start("mirrow", config);
    // The target travels as a route parameter, so the page has to scroll by itself once it opens;
    // the test never calls scrollToSection().
    app::ReferralPage *page = openReferral(QVariantMap{{QStringLiteral("scrollTo"), QStringLiteral("withdraw")}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pointsTabs()->count(), GetParam().tabs);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // Measured against the scrolled content, not the viewport, so the value does not change while
    // the page moves and can be compared with the scroll bar.
    const int cardTop = page->sectionCard(QStringLiteral("withdraw"))->mapTo(page->scrollArea()->widget(), QPoint()).y();
    // A card near the end cannot reach the top: with the card at 900 and a maximum of 700, the bar
    // stops at 700. The maximum is read at every poll because the layout may still grow, and the
    // check above zero rejects a page that never moved.
    EXPECT_TRUE(spinUntil([&] { return bar->value() == std::min(cardTop, bar->maximum()) && bar->value() > 0; }))
        << "scrolled to " << bar->value() << ", card at " << cardTop;
    EXPECT_EQ(page->pointsTabs()->currentIndex(), GetParam().tabAfter);
    // The option picker must exist exactly when the withdrawal tab is the expected one.
    EXPECT_EQ(page->optionSelector() != nullptr, GetParam().tabAfter == 1);
}

// Test names allow no spaces or punctuation, which is why the row names are single words.
std::string scrollRowName(const ::testing::TestParamInfo<ScrollRow> &row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(Flag, ScrollToWithdraw, ::testing::ValuesIn(kScrollRows), scrollRowName);

// The wheel turned over the Redeem/Withdraw tabs on the way down the page scrolls the page, both ways,
// and leaves the tab the user chose.
TEST_F(ReferralPageTest, TheWheelOverTheTabsScrollsThePageAndKeepsTheTab)
{
    start("mirrow");
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);
    QTabBar *tabs = page->pointsTabs();
    // With a single tab the wheel could not change the selection, and the test would prove
    // nothing.
    ASSERT_EQ(tabs->count(), 2);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than its window";
    // Starting in the middle leaves room to scroll both ways.
    bar->setValue(bar->maximum() / 2);
    settle();
    struct Turn {
        const char *name;
        // 120 is 15 degrees, one notch of a common mouse wheel.
        int angle;  // eighths of a degree; negative turns the page down
        // Expected sign of the change in the scroll bar's value, which grows downwards.
        int direction;
    };
    for (const Turn &turn : {Turn{"down", -120, 1}, Turn{"up", 120, -1}}) {
        SCOPED_TRACE(turn.name);
        // Taken anew for each turn, since the second starts where the first left the page.
        const int before = bar->value();
        const int tab = tabs->currentIndex();
        const QPointF inside(tabs->width() / 2.0, tabs->height() / 2.0);
        QWheelEvent wheel(inside, tabs->mapToGlobal(inside), QPoint(), QPoint(0, turn.angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the tab bar itself. Qt passes a wheel event that a widget ignores on to its
        // parent, which is how it can reach the scroll area.
        QApplication::sendEvent(tabs, &wheel);
        settle();
        EXPECT_EQ(tabs->currentIndex(), tab) << "the tab under the pointer did not change";
        // Reduces the move to its sign: from 200 to 260 gives 1, from 260 to 200 gives -1. A page
        // that stood still gives 0, which matches neither turn.
        EXPECT_EQ(bar->value() > before ? 1 : bar->value() < before ? -1 : 0, turn.direction)
            << "from " << before << " to " << bar->value();
    }
    screenshot(QStringLiteral("referral-wheel-over-tabs"), "product");
}

// Follows the highlight through its whole life, on and off again, then tries a section name the
// page does not have.
TEST_F(ReferralPageTest, ScrollingToTheAgentLightsItsCardForAMomentAndOtherNamesMoveNothing)
{
    start();
    app::ReferralPage *page = openReferral(QVariantMap{{QStringLiteral("scrollTo"), QStringLiteral("agent")}});
    ASSERT_NE(page, nullptr);
    auto *card = child<app::AgentCard>(QStringLiteral("agentCard"));
    // The light goes out by itself, so it is polled for straight away, before any fixed wait.
    ASSERT_TRUE(spinUntil([&] { return page->agentCardLit(); }));
    EXPECT_TRUE(card->lit());
    EXPECT_GT(page->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(spinUntil([&] { return !page->agentCardLit(); }, std::chrono::seconds(5)));
    // The fill has a wait of its own because the colour may get back to rest later than the flag.
    EXPECT_TRUE(spinUntil([&] { return card->fill() == app::AgentCard::restingFill(); }, std::chrono::seconds(5)));

    // Back to the top, so that any scrolling caused by the unknown name would show as a value
    // above zero.
    page->scrollArea()->verticalScrollBar()->setValue(0);
    page->scrollToSection(QStringLiteral("elsewhere"));
    // That nothing happens can only be seen after allowing time for it to happen.
    QTest::qWait(500);
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(page->agentCardLit());
}

TEST_F(ReferralPageTest, AnotherAccountReloadsWithNoAgeAndSigningOutLeavesTheGuestView)
{
    // An active agent moves the rules to tab 1, which makes the later return to tab 0 visible.
    setAgent(agentRecord("active", "T1"));
    start();
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->rulesTabs()->currentIndex() == 1; }));
    // Counts are kept as a baseline, and later checks are relative to them.
    const size_t agentCalls = service.callCount(kAgentStatusPath);
    const size_t optionCalls = service.callCount(kOptionsPath);
    const size_t planCalls = service.callCount(kPlansPath);
    EXPECT_EQ(agentCalls, 1u);

    // A later notification of the same account fetches nothing.
    users()->notifyListeners();
    settle();
    // Together with the check for one call above, this shows that a notification alone does not
    // trigger a reload.
    EXPECT_EQ(service.callCount(kAgentStatusPath), agentCalls);

    // Another account takes over within the minute: everything is fetched again, and its rules choice is
    // made afresh (this one is no agent, so the first rules tab stays).
    setAgent(std::nullopt);
    setScenario([](fake::SessionScenario &s) { s.uid = "1002"; });
    // Started without waiting for it; the new uid on the page tells when it has taken effect.
    app::detach(users()->refreshUser());
    // The label may be missing for a moment while the page rebuilds, so it is tested for null
    // before its text is read.
    ASSERT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("referralCode")) &&
                                       child<QLabel>(QStringLiteral("referralCode"))->text() == "1002"; }));
    // One more call on every path, for example 1 to 2 for the agent status. Records under a minute
    // old would otherwise have been reused.
    EXPECT_TRUE(spinUntil([&] { return service.callCount(kAgentStatusPath) == agentCalls + 1 &&
                                       service.callCount(kOptionsPath) == optionCalls + 1 &&
                                       service.callCount(kPlansPath) == planCalls + 1; }));
    EXPECT_EQ(page->rulesTabs()->currentIndex(), 0);
    EXPECT_EQ(page->reloadMaxAge(), std::chrono::seconds(60)) << "only the reload after the switch skips the age";
    // Polled separately, as the picture may be redrawn later than the label beside it.
    EXPECT_TRUE(spinUntil([&] { return decodeQr(child<app::QrCodeView>(QStringLiteral("referralQr"))) == "https://127.0.0.1/invite?u=1002"; }));

    // Signing out: the code box goes, the balance reads 0, and the account's records are not asked for.
    users()->setSession(std::nullopt);
    // Announces the change explicitly, since the page reacts to the model's notifications.
    users()->notifyListeners();
    ASSERT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("referralCode")) == nullptr; }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("balanceValue"))->text(), "0");
    // Still the count from the account switch, so the guest view did not ask for an agent record.
    EXPECT_EQ(service.callCount(kAgentStatusPath), agentCalls + 1);
    EXPECT_TRUE(spinUntil([&] { return child(QStringLiteral("shareButton")) != nullptr; })) << "the poster stays reachable";
    screenshot(QStringLiteral("referral-guest"), "product");
}

// Walks one button through three states of the account: too few points, enough points, and signed
// out.
TEST_F(ReferralPageTest, PointActionsShowTheAdThenAskForAnAccountThenCheckThenConfirm)
{
    // The service counts tenths of a point: 50 points, short of the plan's 70.
    setScore(500);
    start();
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);

    // Too few points: the warning speaks of the redemption, not of a withdrawal, and nothing is sent.
    pages.regionAdsShown.clear();
    clickShown(QStringLiteral("redeemPassButton"));
    app::AppDialog *warning = waitDialog();
    ASSERT_NE(warning, nullptr);
    // The list was emptied just before the press, so equality means exactly one ad was shown, and
    // for this action.
    EXPECT_EQ(pages.regionAdsShown, QStringList{"redeem_point"});
    EXPECT_EQ(titleOf(warning), app::translate("point_insufficient_title"));
    // The redemption's own key is named before the general one; the withdrawal test uses a
    // different first key.
    EXPECT_EQ(textOf(warning), app::translateFirst({"redeem_point_insufficient_msg", "point_insufficient_msg"}));
    screenshot(QStringLiteral("referral-short-balance"), "product");
    closeDialogs();
    EXPECT_EQ(service.callCount(kRedeemPath), 0u);

    // Enough points: the confirmation, and the redemption once it is accepted.
    setScore(1250);
    app::detach(users()->refreshUser());
    // 1250 tenths are 125 points. Without this wait the press could still be judged by the old
    // balance of 50.
    ASSERT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("balanceValue"))->text() == "125"; }));
    clickShown(QStringLiteral("redeemPassButton"));
    app::ConfirmDialog *confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf(confirm), app::translateFirst({"redeem_plan_confirmation_title", "redeem_confirmation_title"}));
    screenshot(QStringLiteral("referral-confirm-redeem"), "product");
    EXPECT_EQ(service.callCount(kRedeemPath), 0u) << "nothing before the confirmation";
    click(confirm->confirmButton());
    // Once the count is 1 there is a recorded call, so lastCallTo() below has something to return.
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kRedeemPath) == 1u; }));
    const fake::FakeCall call = service.lastCallTo(kRedeemPath);
    // The test never touches the picker, so this is the plan the page selected by itself.
    EXPECT_EQ(call.fields.textOf("pid"), "301");
    EXPECT_EQ(call.fields.textOf("redeem_method"), "plan");
    app::AppDialog *done = waitDialog();
    ASSERT_NE(done, nullptr);
    // waitDialog() accepts whatever dialog is open, so the title is polled until the success
    // message is the one on top.
    EXPECT_TRUE(spinUntil([&] { return titleOf(waitDialog()) == app::translate("redeem_success"); }));
    EXPECT_FALSE(page->busy());
    closeDialogs();

    // A guest: the ad, then the account-required dialog, and no check or confirmation.
    users()->setSession(std::nullopt);
    users()->notifyListeners();
    settle();
    pages.regionAdsShown.clear();
    clickShown(QStringLiteral("redeemPassButton"));
    // The name is looked up among popups, not pages: the guest stays on the referral page under a
    // dialog.
    EXPECT_TRUE(spinUntil([&] { return routeNames(true).contains(QStringLiteral("accountRequiredDialog")); }));
    EXPECT_EQ(pages.regionAdsShown, QStringList{"redeem_point"});
    // waitConfirm() spins for its full timeout before returning null, so a confirmation that comes
    // late would be caught too.
    EXPECT_EQ(waitConfirm(), nullptr);
    // The one call is the earlier accepted redemption; the guest's press added none.
    EXPECT_EQ(service.callCount(kRedeemPath), 1u);
}

TEST_F(ReferralPageTest, AGiftCardRedemptionLeadsOnToItsPosterAndASecondPressWhileBusyIsIgnored)
{
    setScore(1250);
    start();
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);
    // The slow answer keeps the first request running long enough to open and accept a second
    // confirmation. It must be set before the request goes out.
    service.setScenario(kRedeemPath, fake::HttpScenario{.delay = std::chrono::milliseconds(1500)});
    clickShown(QStringLiteral("sendToFriendButton"));
    app::ConfirmDialog *confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf(confirm), app::translate("redeem_store_credit_confirmation_title"));
    click(confirm->confirmButton());
    // The second attempt has to start while the page is busy, or it would count as a new
    // redemption.
    ASSERT_TRUE(spinUntil([&] { return page->busy(); }));
    // The same request again while the first runs: its confirmation is accepted, and nothing more is sent.
    page->confirmRedeem(QStringLiteral("store_credit"));
    // This confirmation comes from calling the page directly, so the busy state is met when the
    // dialog is accepted, not at the button.
    app::ConfirmDialog *again = waitConfirm();
    ASSERT_NE(again, nullptr);
    click(again->confirmButton());
    // The count is read after the first request has ended, when a second one would have shown up.
    ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
    EXPECT_EQ(service.callCount(kRedeemPath), 1u);

    app::AppDialog *done = waitDialog();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(titleOf(done), app::translate("redeem_store_credit_success"));
    // Only the beginning of the code is checked, so the rest may vary.
    EXPECT_TRUE(textOf(done).contains("SC-")) << textOf(done).toStdString();
    // The dialog can be closed without going on to the poster, so the icon must be there beside
    // the action button.
    ASSERT_NE(done->closeIcon(), nullptr);
    EXPECT_TRUE(done->closeIcon()->isVisible());
    EXPECT_EQ(done->button()->text(), app::translate("redeem_store_credit_success_action_btn"));
    screenshot(QStringLiteral("referral-gift-card"), "product");
    click(done->button());
    // Looked up among pages this time, because the poster is a page of its own.
    EXPECT_TRUE(spinUntil([&] { return routeNames(false).contains(QStringLiteral("giftCode")); }));
}

// One account state and the dialog it must lead to. The name appears only in failure messages, so
// it may contain spaces and commas.
struct WithdrawRow {
    const char *name;
    // nullopt stands for an account without an agent record, which differs from a record with
    // another status.
    std::optional<std::string> agentStatus;
    std::string wallet;
    // In tenths of a point: 5 is half a point, 5000 is 500 points.
    long long score;
    // Title and button are translation keys looked up at the check, while the message is already
    // translated text, as one row picks between two keys.
    const char *titleKey;
    QString message;
    const char *buttonKey;
};

TEST_F(ReferralPageTest, WithdrawalChecksRunInOrderBeforeAnythingIsSent)
{
    // Rows fail several checks at once to show which comes first. The first has no record, half a
    // point and no wallet, and must get the agent message. The second clears the agent check and
    // must hear about points, not the wallet. The third has 500 points and fails on the blank
    // wallet alone.
    const WithdrawRow rows[] = {
        {"not an agent, too few points", std::nullopt, "", 5, "withdraw_failed", app::translate("not_active_agent_msg"), "become_agent_btn"},
        {"active, too few points, no wallet", std::string("active"), "", 5, "point_insufficient_title",
         app::translateFirst({"withdraw_point_insufficient_msg", "point_insufficient_msg"}), "popup_dismiss"},
        {"active, a wallet of blanks", std::string("active"), "   ", 5000, "withdraw_failed", app::translate("invalid_withdrawal_info_msg"),
         "agent_page_btn"},
    };
    // Runs before the rows lower the score, because start() waits for a balance above zero.
    start();
    for (const WithdrawRow &row : rows) {
        setAgent(row.agentStatus ? std::optional(agentRecord(*row.agentStatus, row.wallet)) : std::nullopt);
        setScore(row.score);
        // A maximum age of zero keeps the record fetched for the previous row from being used
        // again.
        runTask(app::refreshAgentStatus(*users(), std::chrono::milliseconds(0)));
        runTask(users()->refreshUser());
        app::ReferralPage *page = openReferral(QVariantMap{{QStringLiteral("scrollTo"), QStringLiteral("withdraw")}});
        ASSERT_NE(page, nullptr) << row.name;
        ASSERT_TRUE(spinUntil([&] { return child(QStringLiteral("withdrawSubmitButton")) != nullptr; })) << row.name;
        pages.regionAdsShown.clear();
        clickShown(QStringLiteral("withdrawSubmitButton"));
        app::AppDialog *dialog = waitDialog();
        ASSERT_NE(dialog, nullptr) << row.name;
        EXPECT_EQ(pages.regionAdsShown, QStringList{"withdraw"}) << row.name;
        EXPECT_EQ(titleOf(dialog), app::translate(row.titleKey)) << row.name;
        EXPECT_EQ(textOf(dialog), row.message) << row.name;
        EXPECT_EQ(dialog->button()->text(), app::translate(row.buttonKey)) << row.name;
        closeDialogs();
        // Every row opens its own page, so this one is removed before the next is looked for.
        app::popPageOf(page);
        settle();
    }
    // Covers all rows together: none of the refusals may reach the service.
    EXPECT_EQ(service.callCount(kWithdrawPath), 0u);
}

// The first withdrawal passes; the second is stopped by the service after the page's own checks
// have let it through.
TEST_F(ReferralPageTest, AWithdrawalGoesOutOnceConfirmedAndTheServicesRefusalsGetTheSameDialogs)
{
    setAgent(agentRecord("active", "TXq2y7Bv9KpL3mN8"));
    setScore(5000);
    start();
    app::ReferralPage *page = openReferral(QVariantMap{{QStringLiteral("scrollTo"), QStringLiteral("withdraw")}});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return child(QStringLiteral("withdrawSubmitButton")) != nullptr; }));
    clickShown(QStringLiteral("withdrawSubmitButton"));
    app::ConfirmDialog *confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kWithdrawPath) == 1u; }));
    // The option the page chose by itself, since the test leaves the picker alone.
    EXPECT_EQ(service.lastCallTo(kWithdrawPath).fields.textOf("option_id"), "w1");
    EXPECT_TRUE(spinUntil([&] { return titleOf(waitDialog()) == app::translate("withdraw_success_title"); }));
    // The score of 5000 was 500 points, so the balance shown after the withdrawal is 10 points
    // lower.
    EXPECT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("balanceValue"))->text() == "490"; }));
    closeDialogs();

    // The record changed on the service since it was loaded: its refusal opens the way to become an agent,
    // whose button scrolls to the agent card and lights it.
    setAgent(agentRecord("in_review", "TXq2y7Bv9KpL3mN8"));
    // The page still holds the active record, so the press gets as far as the confirmation.
    clickShown(QStringLiteral("withdrawSubmitButton"));
    confirm = waitConfirm();
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    // A second call proves that the refusal came from the service and not from a check on the
    // page.
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kWithdrawPath) == 2u; }));
    // Polled by text, because a dialog that is merely open need not be the refusal.
    ASSERT_TRUE(spinUntil([&] { return textOf(waitDialog()) == app::translate("not_active_agent_msg"); }));
    app::AppDialog *refused = waitDialog();
    EXPECT_EQ(refused->button()->text(), app::translate("become_agent_btn"));
    click(refused->button());
    // Polled at once, as the card stays lit only for a moment.
    EXPECT_TRUE(spinUntil([&] { return page->agentCardLit(); }));
}

// Applies once, then returns to see that the card follows the new status and that its button now
// does something else.
TEST_F(ReferralPageTest, ApplyingAsAnAgentSaysSoAndOpensTheAgentPageOverTheUpdatedCard)
{
    start();
    app::ReferralPage *page = openReferral();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("agentCardTitle"))->text(), app::translate("agent_inactive_title"));
    page->scrollToSection(QStringLiteral("agent"));
    QTest::qWait(500);
    clickShown(QStringLiteral("agentButton"));
    app::AgentPage *agentPage = nullptr;
    // The condition stores the page it finds, so the pointer can be popped further down.
    ASSERT_TRUE(spinUntil([&] { return (agentPage = topPage<app::AgentPage>()) != nullptr; }));
    // Searched from the window, because the notice must be found while the agent page covers the
    // referral page.
    auto *notice = root->window()->findChild<app::MessageBar *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), app::translate("agent_apply_success"));
    EXPECT_EQ(service.callCount("/api/v3/user/agent/apply"), 1u);
    app::popPageOf(agentPage);
    // Leaving takes time, and the card below is read only once the agent page no longer shows.
    ASSERT_TRUE(spinUntil([&] { return topPage<app::AgentPage>() == nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return child<QLabel>(QStringLiteral("agentCardTitle")) &&
                                       child<QLabel>(QStringLiteral("agentCardTitle"))->text() == app::translate("agent_pending_title"); }));
    EXPECT_EQ(child(QStringLiteral("agentButton"))->text(), app::translate("agent_page_btn"));

    // An application under review leads to the agent page, not to a second application.
    page->pressAgentButton();
    EXPECT_TRUE(spinUntil([&] { return topPage<app::AgentPage>() != nullptr; }));
    // The count stays at 1, so the button opened the page without applying again.
    EXPECT_EQ(service.callCount("/api/v3/user/agent/apply"), 1u);
}

}  // namespace
}  // namespace mirrow::test
