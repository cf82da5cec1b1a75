// The points history, the agent page and the refer-the-app page as the running program shows them,
// against the fake service over a real socket.
#include "referral_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProgressBar>

#include "api/account/points_actions.h"
#include "ui/referral/agent_page.h"
#include "ui/referral/points_history_page.h"
#include "ui/referral/refer_app_page.h"
#include "ui/referral/referral_page.h"
#include "ui/signin/signin_widgets.h"

namespace mirrow::test {
namespace {

const std::string kHistoryPath = "/api/v3/user/points_history";
const std::string kAgentStatus = "/api/v3/user/agent/status";
const std::string kAgentUpdate = "/api/v3/user/agent/update";

// Gives the fixture a skin parameter, so the TEST_P cases run once for each skin; the TEST_F cases
// further down use the base fixture directly and run once.
class PointsPagesSkins : public PointsPagesTest, public ::testing::WithParamInterface<PointsSkin> {};

TEST_P(PointsPagesSkins, HistoryListsNewestFirstOnceAndItsPillOpensTheGiftPoster)
{
    start(GetParam().appId);
    auto *page = open<app::PointsHistoryPage>(QStringLiteral("shareHistory"));
    ASSERT_NE(page, nullptr);
    app::PointsHistoryModel *model = page->model();
    // The entries come from the service, so the cells are read only after all nine rows have
    // arrived.
    ASSERT_TRUE(spinUntil([&] { return model->rowCount() == 9; }));
    EXPECT_TRUE(spinUntil([&] { return page->progress()->isHidden(); }));
    const auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    EXPECT_EQ(cell(0, 0), "2025-02-09");
    EXPECT_EQ(cell(0, 1), "Lucky spin reward: points");
    EXPECT_EQ(cell(0, 2), "20");
    EXPECT_EQ(cell(7, 0), "2025-02-01");
    EXPECT_EQ(cell(8, 0), app::translate("not_applicable")) << "an entry without a date comes last";
    EXPECT_EQ(cell(3, 1), "Withdrawal pending");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), app::translate("history_activity"));
    screenshot(QStringLiteral("points-history"), GetParam().name);

    // A long activity in a row with room for two lines reads whole on them, not cut after one.
    QTableView *shown = page->table();
    // The row is found by its text, not by a fixed position. It stays -1 when nothing matches, and
    // the ASSERT then stops the test before a bad index is used.
    int friendRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (cell(row, 1).startsWith(QStringLiteral("A friend bought")))
            friendRow = row;
    ASSERT_GE(friendRow, 0);
    const QModelIndex activity = model->index(friendRow, 1);
    // shownText returns the activity with the line breaks it is drawn with in that rectangle.
    // Turning the breaks back into spaces must give the full cell text, so a lost word fails just
    // as an ellipsis does.
    const QString drawn = app::HistoryActivityDelegate::shownText(shown->visualRect(activity), activity);
    EXPECT_EQ(QString(drawn).replace(QLatin1Char('\n'), QLatin1Char(' ')), cell(friendRow, 1)) << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(QChar(0x2026))) << "nothing cut off";

    // The card's row: its pill opens the gift poster of that card.
    int cardRow = -1;
    // An entry is taken as a gift card's when it has a text under CardNumberRole; with several of
    // them the last is used.
    for (int row = 0; row < model->rowCount(); ++row)
        if (!model->index(row, 1).data(app::PointsHistoryModel::CardNumberRole).toString().isEmpty())
            cardRow = row;
    ASSERT_GE(cardRow, 0);
    const QModelIndex index = model->index(cardRow, 1);
    QTableView *table = page->table();
    // The pill's place is worked out from the row's rectangle on screen, so the row is scrolled
    // into view and the layout settled before visualRect is asked. Otherwise the click could land
    // outside the viewport.
    table->scrollTo(index);
    settle();
    const QRect pill = app::HistoryActivityDelegate::pillRect(table->visualRect(index), index);
    ASSERT_FALSE(pill.isEmpty());
    // The pill is part of what the delegate paints in the cell, so the click goes to the viewport.
    // visualRect is in viewport coordinates too, and the centre needs no conversion.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, pill.center());
    EXPECT_TRUE(spinUntil([&] { return routeNames(false).contains(QStringLiteral("giftCode")); }));
    EXPECT_EQ(service.callCount(kHistoryPath), 1u) << "fetched once when the page opened";
}

// Tries a refused save, then an accepted one, and narrows the window last, on the same page. The
// agent record is fetched before the page opens, so both fields are filled from the start and need
// clearing before new text is typed.
TEST_P(PointsPagesSkins, AgentPageSavesWhatWasTypedAndLaysItsActionsOutByWidth)
{
    editAccount([](fake::AccountScenario &s) { s.agent = agentRecord("active", "TXq2y7Bv9KpL3mN8"); });
    start(GetParam().appId);
    runTask(app::refreshAgentStatus(*users(), std::nullopt));
    auto *page = open<app::AgentPage>(QStringLiteral("agentPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->walletField()->text(), "TXq2y7Bv9KpL3mN8");
    EXPECT_EQ(page->emailField()->text(), "agent@example.com");
    ASSERT_NE(page->withdrawButton(), nullptr);
    EXPECT_TRUE(page->actionsSideBySide());
    EXPECT_EQ(page->shareButton()->y(), page->withdrawButton()->y());
    screenshot(QStringLiteral("agent-page"), GetParam().name);

    // A wallet the service refuses: its reason as the app words it.
    page->walletField()->clear();
    QTest::keyClicks(page->walletField(), "T1");
    click(page->saveButton());
    // The progress overlay shows first; the outcome follows it.
    ASSERT_TRUE(spinUntil([&] { return titleOf(waitDialog()) == app::translateFirst({"agent_update_failed_title", "agent_apply_failed_title"}); }));
    // Fetched again after the wait, because the dialog seen on an earlier turn may have been the
    // progress overlay.
    app::AppDialog *refused = waitDialog();
    EXPECT_EQ(textOf(refused), app::translate("invalid_withdrawal_info_msg"));
    // The refusal is closed first, so that the next wait cannot meet it again and the typing goes
    // to the page.
    closeDialogs();

    page->walletField()->clear();
    QTest::keyClicks(page->walletField(), "TNewWallet12345");
    page->emailField()->clear();
    QTest::keyClicks(page->emailField(), "payouts@example.com");
    // Return in the email field must save just as the button does, so the second save goes this
    // way.
    QTest::keyClick(page->emailField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return titleOf(waitDialog()) == app::translate("agent_save_success_title"); }));
    // The new wallet is checked twice: in the request that reached the service, and below in the
    // record the app keeps afterwards.
    const fake::FakeCall call = service.lastCallTo(kAgentUpdate);
    EXPECT_EQ(call.fields.textOf("usdt_wallet_address"), "TNewWallet12345");
    EXPECT_EQ(call.fields.textOf("email"), "payouts@example.com");
    EXPECT_EQ(users()->agentInfo()->usdt_wallet_address, "TNewWallet12345");
    closeDialogs();

    // With 20 px kept free on each side, a 360 px window leaves at most 320 px for the buttons,
    // under the 350 px they need to stand side by side.
    root->resize(360, 720);
    settle();
    EXPECT_FALSE(page->actionsSideBySide()) << "stacked below 350 px of room";
    EXPECT_GT(page->withdrawButton()->y(), page->shareButton()->y());
    screenshot(QStringLiteral("agent-page-narrow"), GetParam().name);
}

// Two settings that could supply a link are present, and the one under computer_refer_mobile must
// win. The same text has to come out of the page, the scanned code, the label and the clipboard.
TEST_P(PointsPagesSkins, ReferPageShowsTheFirstConfiguredLinkAsAQrCodeAndCopiesIt)
{
    start(GetParam().appId, {{QStringLiteral("computer_refer_mobile"), QStringLiteral("https://127.0.0.1/m/get")},
                             {QStringLiteral("official_web_domain"), QStringLiteral("127.0.0.1")}});
    auto *page = open<app::ReferAppPage>(QStringLiteral("refer"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->link(), "https://127.0.0.1/m/get");
    auto *qr = child<app::QrCodeView>(QStringLiteral("referAppQr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(decodeQr(qr), "https://127.0.0.1/m/get");
    EXPECT_EQ(child<QLabel>(QStringLiteral("referAppLink"))->text(), "https://127.0.0.1/m/get");
    screenshot(QStringLiteral("refer-app"), GetParam().name);
    click(page->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://127.0.0.1/m/get");
}

INSTANTIATE_TEST_SUITE_P(Skins, PointsPagesSkins, ::testing::ValuesIn(kPointsSkins), pointsSkinName);

TEST_F(PointsPagesTest, ReferPageWithoutALinkShowsOnlyItsMessageAndATooLongLinkAsText)
{
    start();
    // replace drops everything start() had configured, and it runs before the page opens so that
    // the page finds no link at all.
    app::RemoteConfig::instance().replace({});
    auto *page = open<app::ReferAppPage>(QStringLiteral("refer"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->copyButton(), nullptr);
    EXPECT_EQ(child<app::QrCodeView>(QStringLiteral("referAppQr")), nullptr);
    EXPECT_NE(child<QLabel>(QStringLiteral("referAppMessage")), nullptr);
    // The first page is taken away before the next opens, so that the lookups by name below cannot
    // find its widgets.
    app::popPageOf(page);
    settle();

    // The address has 18 characters, so the link comes to 4018. A QR code holds at most 2953
    // bytes, so the page must show the link as text, and it still offers to copy it.
    const QString tooLong = QStringLiteral("https://127.0.0.1/") + QString(4000, QLatin1Char('x'));
    app::RemoteConfig::instance().replace({{QStringLiteral("refer_app_link"), tooLong}});
    page = open<app::ReferAppPage>(QStringLiteral("refer"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<app::QrCodeView>(QStringLiteral("referAppQr")), nullptr);
    auto *standIn = child<QLabel>(QStringLiteral("referAppQrText"));
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->text(), tooLong);
    EXPECT_NE(page->copyButton(), nullptr);
}

TEST_F(PointsPagesTest, ALateAgentRecordFillsOnlyTheFieldsTheUserHasNotTyped)
{
    editAccount([](fake::AccountScenario &s) { s.agent = agentRecord("active", "TServerWallet1"); });
    start();
    // The delay of 1.5 seconds makes the gap in which the user types: TTypedWallet99 is in the
    // field before the record with TServerWallet1 arrives.
    service.setScenario(kAgentStatus, fake::HttpScenario{.delay = std::chrono::milliseconds(1500)});
    auto *page = open<app::AgentPage>(QStringLiteral("agentPage"));
    ASSERT_NE(page, nullptr);
    QTest::keyClicks(page->walletField(), "TTypedWallet99");
    // Guards the premise: had the record been there already, the checks below would say nothing
    // about a late one.
    EXPECT_FALSE(users()->agentInfo().has_value()) << "typed before the record came";
    ASSERT_TRUE(spinUntil([&] { return users()->agentInfo().has_value(); }));
    settle();
    EXPECT_EQ(page->walletField()->text(), "TTypedWallet99") << "what the user typed stays";
    EXPECT_EQ(page->emailField()->text(), "agent@example.com") << "an untouched field takes the record's value";
}

TEST_F(PointsPagesTest, WithoutWithdrawalsTheAgentPageOffersOnlyTheShareButton)
{
    start("mirrow", {{QStringLiteral("agent_feature_status"), QStringLiteral(R"({"withdraw": false})")}});
    auto *page = open<app::AgentPage>(QStringLiteral("agentPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->withdrawButton(), nullptr);
    // Looks for the widget by name as well, so a button that was built but not handed out by the
    // page would be noticed.
    EXPECT_EQ(child(QStringLiteral("agentWithdrawButton")), nullptr);
    // The width allowed for is the page less 20 px on each side and 1 px for rounding: on a 400 px
    // page the button must be at least 359 px wide.
    EXPECT_GE(page->shareButton()->width(), page->width() - 2 * 20 - 1) << "one button fills the width";
}

// The button has two outcomes, depending on how the agent page was reached. From the referral page
// it closes the agent page and selects the withdraw tab, index 1, on the page below; opened by its
// own route it puts a referral page on top.
TEST_F(PointsPagesTest, AgentWithdrawReturnsToTheReferralPageItCameFromScrolledToWithdraw)
{
    editAccount([](fake::AccountScenario &s) { s.agent = agentRecord("active", "TXq2y7Bv9KpL3mN8"); });
    start();
    auto *referral = open<app::ReferralPage>(QStringLiteral("share"));
    ASSERT_NE(referral, nullptr);
    ASSERT_TRUE(spinUntil([&] { return child(QStringLiteral("agentButton")) &&
                                       child(QStringLiteral("agentButton"))->text() == app::translate("agent_page_btn"); }));
    referral->pressAgentButton();
    // Set inside the wait, so that the pointer is the page that ended it.
    app::AgentPage *agent = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (agent = topPage<app::AgentPage>()) != nullptr; }));
    settle();
    click(agent->withdrawButton());
    EXPECT_TRUE(spinUntil([&] { return topPage<app::AgentPage>() == nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return referral->pointsTabs()->currentIndex() == 1; }));
    EXPECT_EQ(routeNames(false).count(QStringLiteral("share")), 1) << "no second referral page";

    // Opened on its own, the same button opens the referral page at its withdraw tab.
    agent = open<app::AgentPage>(QStringLiteral("agentPage"));
    ASSERT_NE(agent, nullptr);
    click(agent->withdrawButton());
    // The first referral page is still open underneath, so a newly opened one makes the count two.
    EXPECT_TRUE(spinUntil([&] { return routeNames(false).count(QStringLiteral("share")) == 2; }));
}

// The history page does open for a guest, but it asks for no data and lasts only as long as the
// dialog over it: closing the dialog must take the page away too.
TEST_F(PointsPagesTest, AGuestOnTheHistoryIsAskedToSignInInItsPlace)
{
    start();
    users()->setSession(std::nullopt);
    users()->notifyListeners();
    auto *page = open<app::PointsHistoryPage>(QStringLiteral("shareHistory"));
    ASSERT_NE(page, nullptr);
    // The name looked for belongs to a dialog, hence true here; the lookups for pages pass false.
    EXPECT_TRUE(spinUntil([&] { return routeNames(true).contains(QStringLiteral("accountRequiredDialog")); }));
    // Counted once the dialog is up, so a request sent while the page was opening would show.
    EXPECT_EQ(service.callCount(kHistoryPath), 0u);
    closeDialogs();
    EXPECT_TRUE(spinUntil([&] { return !routeNames(false).contains(QStringLiteral("shareHistory")); }));
}

}  // namespace
}  // namespace mirrow::test
