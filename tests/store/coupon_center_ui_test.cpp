// The coupon center, its redeem card and the gift card preview in the real root view, both skins, against the
// fake service's coupons, cards and redemptions over a real socket.
#include "account_manage/account_page_fixture.h"
#include "ui/navigator_root_view.h"

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QTabBar>

#include "account_endpoints.h"
#include "core/config/remote_config.h"
#include "core/identity/launch_params.h"
#include "core/navigation/app_links.h"
#include "core/router/router.h"
#include "ui/posters/gift_card_details.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/posters/poster_view.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/qr_code_view.h"
#include "ui/shell/widgets/shown_items.h"
#include "ui/store/coupons/coupon_cards.h"
#include "ui/store/coupons/coupon_center_page.h"
#include "ui/store/coupons/store_credit_redeem_card.h"
#include "ui/store/shop/store_page.h"

namespace mirrow::test {
namespace {

// Requests are counted by these paths, so a path that differs from the one the app calls would
// leave a count at zero and let the "nothing was sent" checks pass for the wrong reason.
const std::string kCouponsPath = "/api/v3/user/coupon/get";
const std::string kCreditsPath = "/api/v3/store_credit/get";
const std::string kRedeemPath = "/api/v3/store_credit/redeem";
const QString kGiftLink = QStringLiteral("https://127.0.0.1/gift");
const QString kAppLink = QStringLiteral("https://127.0.0.1/download");

// Runs the tests once per skin. SetUp seeds the account scenario and the links, startSignedIn
// brings up the root view with a user, and openCenter opens the page. A test that needs other data
// for the first load edits the scenario before startSignedIn.
class CouponCenterTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before anything builds on it. Launch parameters and remote config belong to the whole
    // process: the first are cleared, and the second are saved, copied and extended with two
    // links, so that other settings keep their values and TearDown can put the old set back.
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        fake::addAccountEndpoints(service, account);
        account->edit([](fake::AccountScenario &s) { s = fake::demoAccountScenario(); });
        app::LaunchParams::values().clear();
        saved = app::RemoteConfig::instance().values();
        app::RemoteConfig::Values values = saved;
        values.insert("store_credit_link", kGiftLink);
        values.insert("store_credit_poster_link", kAppLink);
        app::RemoteConfig::instance().replace(values);
    }

    // Dialogs are closed while the root view still exists, and the shared settings are restored
    // before the base fixture is torn down. A test that stopped before starting a root has no
    // dialogs to close.
    void TearDown() override
    {
        if (root)
            closeDialogs();
        app::LaunchParams::values().clear();
        app::RemoteConfig::instance().replace(saved);
        AccountPageFixture::TearDown();
    }

    // Kept apart from SetUp so that a test can edit the scenario first, or start the root without
    // signing in, as the guest test does.
    void startSignedIn()
    {
        startRoot(GetParam().appId);
        signIn();
    }

    // Goes through the app's own routing, so redirects and parameters take part. It returns once
    // the page shows, which may be before the lists have arrived: tests that read cards wait for
    // listsLoaded as well. Callers assert the result before using it.
    app::CouponCenterPage *openCenter(const QVariantMap &params = {}, const QString &route = QStringLiteral("couponCenter"))
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute(route, app::rootNavigatorKey().currentContext(), options);
        return waitVisiblePage<app::CouponCenterPage>();
    }

    // Waits until the page lists what the fake service holds.
    bool listsLoaded(app::CouponCenterPage *page)
    {
        // Four coupons and three cards are what the demo scenario holds, spent ones included. A
        // test that changes the scenario needs a wait of its own, since these numbers would never
        // be met.
        return waitUntil([&] { return page->couponCards().size() == 4 && page->creditItems().size() == 3; });
    }

    // The outcome dialog, once the progress overlay of the request has gone.
    app::AppDialog *waitOutcome()
    {
        // The newest dialog decides. While it is the progress variant the request is still running
        // and found goes back to null, so a timeout returns null and not the overlay.
        app::AppDialog *found = nullptr;
        waitUntil([&] {
            const QList<app::AppDialog *> open = dialogs();
            found = open.isEmpty() || open.last()->isProgressVariant() ? nullptr : open.last();
            return found != nullptr;
        });
        return found;
    }

    app::Router *router() const { return app::Router::of(app::rootNavigatorKey().currentContext()); }

    // The skin's name is part of the file name, so the runs for different skins do not overwrite
    // each other's pictures.
    QString shot(const char *what) const { return QStringLiteral("coupon_center_%1_%2").arg(what, GetParam().name); }

    // A missing widget or label gives an empty string, so the caller's comparison fails with a
    // message where a null pointer would have crashed the test.
    static QString text(QWidget *within, const char *name)
    {
        auto *label = within ? within->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }

    // Shared with the service's endpoints, which SetUp hands it to. An edit made in the middle of
    // a test therefore shows in the next answer.
    std::shared_ptr<fake::AccountEndpointState> account = std::make_shared<fake::AccountEndpointState>();
    app::RemoteConfig::Values saved;
};

TEST_P(CouponCenterTest, TheCouponsTabListsEachKindWithSpentOnesLastAndFaded)
{
    startSignedIn();
    app::CouponCenterPage *page = openCenter();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->currentTab(), 0) << "no tab asked for: the coupons";
    ASSERT_TRUE(listsLoaded(page));
    const QList<app::CouponCard *> cards = page->couponCards();
    QStringList codes;
    // The codes are gathered in the order shown. WELCOME50 is the spent one and has to come last,
    // which is why the checks below treat index 3 differently from 0 to 2.
    for (app::CouponCard *card : cards)
        codes.append(card->coupon().code);
    EXPECT_EQ(codes, (QStringList{"SPRING20", "SAVE9", "DAYS3", "WELCOME50"}));

    // 20 percent off leaves 80 percent of the price, which the text is given in tenths, as 8.
    EXPECT_EQ(cards[0]->discountLabel()->text(),
              app::translate("coupon_off_percentage_label", std::nullopt, {{"percentage_off", "20"}, {"remaining_price", "8"}}));
    EXPECT_TRUE(cards[1]->discountLabel()->text().contains(QString::fromUtf8("¥9.5")))
        << cards[1]->discountLabel()->text().toStdString();
    EXPECT_EQ(text(cards[1], "couponMinimumSpend"), app::translate("coupon_min_spend_label", std::nullopt, {{"amount", "¥30"}}));
    EXPECT_TRUE(cards[2]->discountLabel()->text().startsWith("+3")) << "4320 minutes are three days";

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(cards[i]->useButton() && cards[i]->useButton()->isVisible());
        EXPECT_FALSE(cards[i]->graphicsEffect());
    }
    EXPECT_FALSE(cards[3]->useButton()) << "a spent coupon cannot be used again";
    ASSERT_TRUE(cards[3]->usedBadge());
    EXPECT_EQ(cards[3]->usedBadge()->text(), app::translate("coupon_used_label"));
    // The cast gives null both for no effect and for an effect of another kind, so the assertion
    // covers the two cases before the opacity is read.
    auto *faded = qobject_cast<QGraphicsOpacityEffect *>(cards[3]->graphicsEffect());
    ASSERT_TRUE(faded);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.5);
    saveScreenshot(root->window(), shot("coupons"));
}

TEST_P(CouponCenterTest, TenThousandCouponsAndCardsShowTheFirstOnesOnly)
{
    constexpr int kListed = 10'000;
    // The edit comes before sign-in, so the very first load is the large one. Spent coupons stay
    // in the scenario, but they are listed after the usable ones and so fall outside the shown
    // part.
    account->edit([](fake::AccountScenario &s) {
        s.unusedCoupons.clear();
        s.credits.clear();
        for (int i = 0; i < kListed; ++i) {
            s.unusedCoupons.push_back(fake::Json::object({{"code", fake::Json::string("C" + std::to_string(i))},
                                                          {"discount_type", fake::Json::string("percentage")},
                                                          {"discount_amount", fake::Json::string("10")}}));
            s.credits.push_back(fake::Json::object({{"number", fake::Json::string("GIFT-" + std::to_string(i))},
                                                    {"state", fake::Json::string("enable")},
                                                    {"expiration_date", fake::Json::string("2099-03-01 00:00:00")}}));
        }
    });
    startSignedIn();
    app::CouponCenterPage *page = openCenter();
    ASSERT_TRUE(page);
    // listsLoaded would never hold here, as it expects the demo scenario's four and three. It is
    // enough that both lists have something in them, since the exact sizes are asserted next.
    ASSERT_TRUE(waitUntil([&] { return !page->couponCards().isEmpty() && !page->creditItems().isEmpty(); }));
    const QList<app::CouponCard *> cards = page->couponCards();
    ASSERT_EQ(cards.size(), app::kMostItemsShown);
    EXPECT_EQ(cards.first()->coupon().code, "C0");
    EXPECT_EQ(cards.last()->coupon().code, QStringLiteral("C%1").arg(app::kMostItemsShown - 1));
    EXPECT_TRUE(cards.first()->isVisible());
    const QList<app::StoreCreditItem *> items = page->creditItems();
    ASSERT_EQ(items.size(), app::kMostItemsShown);
    EXPECT_EQ(items.last()->credit().number, QStringLiteral("GIFT-%1").arg(app::kMostItemsShown - 1));
    EXPECT_EQ(page->countPill()->text(), app::translate("store_credits_count", std::nullopt, {{"count", QString::number(kListed)}}))
        << "the count is of every usable card, shown or not";
    // The search is recursive, so hidden and nested objects count too. One object per coupon alone
    // would already reach 10,000 and fail this.
    EXPECT_LT(page->findChildren<QObject *>().size(), kListed) << "no object per item past the shown ones";
    saveScreenshot(root->window(), shot("ten_thousand"));
    // The last one shown still takes its tap.
    click(cards.last()->useButton());
    app::StorePage *store = waitVisiblePage<app::StorePage>();
    ASSERT_TRUE(store);
    EXPECT_TRUE(waitUntil([&] { return store->state()->couponText() == QStringLiteral("C%1").arg(app::kMostItemsShown - 1); }));
}

TEST_P(CouponCenterTest, UseOpensTheStoreWithTheCouponChecked)
{
    startSignedIn();
    app::CouponCenterPage *page = openCenter();
    ASSERT_TRUE(page && listsLoaded(page));
    // The first card is SPRING20. Its code has to travel with the route to the store page, where
    // the coupon section must also be open.
    click(page->couponCards().first()->useButton());
    app::StorePage *store = waitVisiblePage<app::StorePage>();
    ASSERT_TRUE(store);
    // The store page applies its route's coupon once it has started.
    EXPECT_TRUE(waitUntil([&] { return store->state()->couponText() == "SPRING20" && store->state()->couponOpen(); }))
        << store->state()->couponText().toStdString();
}

TEST_P(CouponCenterTest, TheCreditTabCountsUsableCardsAndOpensTheirPreview)
{
    startSignedIn();
    // The tab is passed as text, as it would arrive in a location's query.
    app::CouponCenterPage *page = openCenter({{"tab", "1"}});
    ASSERT_TRUE(page && listsLoaded(page));
    EXPECT_EQ(page->currentTab(), 1);
    EXPECT_EQ(page->countPill()->text(), app::translate("store_credits_count", std::nullopt, {{"count", "1"}}))
        << "three cards, one of them usable";
    const QList<app::StoreCreditItem *> items = page->creditItems();
    EXPECT_EQ(items[0]->credit().number, "GIFT-1");
    EXPECT_EQ(items[0]->statusPill()->text(), app::translate("store_credit_unused_label"));
    EXPECT_EQ(items[1]->statusPill()->text(), app::translate("store_credit_used_label"));
    EXPECT_EQ(text(items[1], "storeCreditDate"), app::translate("store_credit_redeemed_date", std::nullopt, {{"date", "2025-02-10"}}));
    saveScreenshot(root->window(), shot("credits"));

    // The keyboard reaches a card as the pointer does.
    items[0]->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(items[0]->marked());
    QTest::keyClick(items[0], Qt::Key_Return);
    app::GiftCardPosterPage *preview = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(preview && preview->poster());
    // The QR code holds the configured gift link with the card's number as sc and the giver as u.
    // Both are needed for the link to be recognised later as a gift.
    EXPECT_EQ(preview->poster()->content().qrData, kGiftLink + "?sc=GIFT-1&u=2001");
    EXPECT_FALSE(preview->poster()->content().footer) << "an unused card says nothing of its state";
    EXPECT_EQ(preview->poster()->content().message, "Happy birthday!");
    EXPECT_TRUE(preview->editor() && preview->actions()) << "an unused card can be personalised and shared";
    saveScreenshot(root->window(), shot("preview_unused"));

    router()->pop();
    settle();
    // The page and its items are fetched again after the pop, so no pointer taken before the
    // navigation is used. This time the card is opened by a click, where the first one was opened
    // with Return.
    page = waitVisiblePage<app::CouponCenterPage>();
    click(page->creditItems()[1]);
    preview = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(preview && preview->poster());
    EXPECT_EQ(preview->poster()->content().footer, app::translate("gift_used_label"));
    EXPECT_FALSE(preview->editor() || preview->actions()) << "a used card is only shown";
    ASSERT_TRUE(preview->details());
    EXPECT_TRUE(preview->details()->findChild<QWidget *>("giftUsedBox"));
    saveScreenshot(root->window(), shot("preview_used"));
}

TEST_P(CouponCenterTest, APreviewOpenedFromALocationBuildsItsOwnLink)
{
    startSignedIn();
    // The location carries a gift_link of its own, percent-encoded. The expected QR data starts
    // with the configured link all the same: the location supplies the card number, G-7, and not
    // the address.
    router()->go("/giftCode?card_no=G-7&gift_link=https%3A%2F%2Fevil.test%2Fx");
    app::GiftCardPosterPage *preview = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(preview && preview->poster());
    EXPECT_EQ(preview->poster()->content().qrData, kGiftLink + "?sc=G-7&u=2001");

    router()->go("/giftCode");
    // A preview is already visible from the first location. Without settling first, the wait below
    // could return at once with the old page and its old poster.
    settle();
    preview = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(preview && preview->poster());
    EXPECT_EQ(preview->poster()->content().qrData, kAppLink) << "without a card the poster points to the app";
    EXPECT_TRUE(preview->poster()->content().useAltQrLabel);
    EXPECT_FALSE(preview->editor() || preview->actions() || preview->details()) << "no card: only the poster";
}

TEST_P(CouponCenterTest, ARedeemLinkFillsTheCardAndATabOutOfRangeIsClamped)
{
    startSignedIn();
    // The link names no tab, yet the page must open on tab 1, where the redeem card is, with the
    // code filled in.
    app::handleAppLink(app::appRootView().navigation(), QUrl("mirrowvpn://redeem?code=ABC"));
    app::CouponCenterPage *page = waitVisiblePage<app::CouponCenterPage>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->currentTab(), 1);
    EXPECT_EQ(page->redeemCard()->codeField()->text(), "ABC");
    EXPECT_EQ(callsTo(kRedeemPath), 0u) << "a prefilled code is sent only when the user presses";

    // Going home first takes the current page out of view, so that openCenter waits for a new one.
    // The tabs are 0 and 1, so the 7 asked for becomes 1.
    app::openRoute("home", page);
    settle();
    page = openCenter({{"tab", "7"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->currentTab(), 1);
}

TEST_P(CouponCenterTest, ACopiedGiftLinkFillsTheCodeOnlyWhenItNamesItsGiver)
{
    startSignedIn();
    // The clipboard is filled before the page opens, so its content is already there when the page
    // looks for a code.
    platform.clipboard->content = QStringLiteral("https://127.0.0.1/gift?sc=GC-5");
    app::CouponCenterPage *page = openCenter({}, "redeem");
    ASSERT_TRUE(page);
    // Nothing is expected to happen here, so there is no condition to wait for. The events are
    // left to settle before the field is found empty.
    settle();
    EXPECT_EQ(page->redeemCard()->codeField()->text(), "") << "\"sc\" without \"u\" is no gift link";

    app::openRoute("home", page);
    settle();
    // Launch parameters could supply a code as well. Clearing them leaves the clipboard as the
    // source of the GC-5 expected below.
    app::LaunchParams::values().clear();
    platform.clipboard->content = QStringLiteral("https://127.0.0.1/gift?sc=GC-5&u=77");
    page = openCenter({}, "redeem");
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->redeemCard()->codeField()->text() == "GC-5"; }));
    EXPECT_EQ(callsTo(kRedeemPath), 0u);

    app::openRoute("home", page);
    settle();
    // The clipboard still holds the GC-5 link from the step before, so this opening has two codes
    // to choose from.
    page = openCenter({{"code", "GIVEN"}}, "redeem");
    ASSERT_TRUE(page);
    settle();
    EXPECT_EQ(page->redeemCard()->codeField()->text(), "GIVEN") << "a code from the route wins";
}

TEST_P(CouponCenterTest, RedeemRefusalsShowTheirReasonAndASuccessEmptiesTheField)
{
    startSignedIn();
    app::CouponCenterPage *page = openCenter({}, "redeem");
    ASSERT_TRUE(page && listsLoaded(page));
    app::StoreCreditRedeemCard *card = page->redeemCard();
    // Later counts are compared with this one, so requests made while the page was opening do not
    // matter.
    const size_t before = callsTo(kRedeemPath);

    card->codeField()->setText("AB#C");
    click(card->redeemButton());
    // The refusal comes without a request, so no progress overlay has to go first and the plain
    // wait for a dialog will do.
    app::AppDialog *dialog = waitDialog();
    EXPECT_EQ(titleOf(dialog), app::translate("redeem_failed"));
    EXPECT_EQ(textOf(dialog), app::translate("invalid_character"));
    EXPECT_EQ(callsTo(kRedeemPath), before) << "a forbidden character is refused before anything is sent";
    closeDialogs();

    struct Refusal {
        const char *code;
        QString message;
    };
    // Three kinds of refusal: a code with blanks around it that is unknown, one already spent, and
    // one of blanks alone, which counts as no code. The second message is compared as plain text,
    // not through a translation key.
    const Refusal refusals[] = {
        {"  NOPE ", app::translate("redemption_code_invalid")},
        {"GIFT-USED", QStringLiteral("card already redeemed")},
        {"   ", app::translate("redemption_code_required")},
    };
    for (const Refusal &refusal : refusals) {
        card->codeField()->setText(refusal.code);
        click(card->redeemButton());
        dialog = waitOutcome();
        EXPECT_EQ(textOf(dialog), refusal.message) << refusal.code;
        if (QString(refusal.code) == "  NOPE ") {
            EXPECT_EQ(lastCallTo(kRedeemPath).fields.textOf("cardno"), "NOPE") << "sent without its blanks";
            saveScreenshot(root->window(), shot("redeem_failed"));
        }
        // The field must still hold the text as typed, blanks included, although the request
        // carried the trimmed code. The card must also be free again, or the next round's press
        // would be ignored.
        EXPECT_EQ(card->codeField()->text(), refusal.code) << "a refused code stays for correction";
        EXPECT_FALSE(card->redeeming());
        closeDialogs();
    }

    card->codeField()->setText("GIFT-2");
    // Return in the field has to do the same as the button, which the refusals above used.
    QTest::keyClick(card->codeField(), Qt::Key_Return);
    dialog = waitOutcome();
    EXPECT_EQ(titleOf(dialog), app::translate("redeem_success"));
    EXPECT_EQ(card->codeField()->text(), "GIFT-2") << "the field empties once the user has seen the outcome";
    closeDialogs();
    // The field is emptied after the dialog has closed, which takes some turns of the event loop,
    // hence a wait and not a direct check.
    EXPECT_TRUE(waitUntil([&] { return card->codeField()->text().isEmpty(); }));
}

TEST_P(CouponCenterTest, TheListsAreAskedForAgainOnlyForAnotherUser)
{
    startSignedIn();
    app::CouponCenterPage *page = openCenter();
    ASSERT_TRUE(page && listsLoaded(page));
    const size_t coupons = callsTo(kCouponsPath);
    const size_t credits = callsTo(kCreditsPath);
    EXPECT_GE(coupons, 1u);

    // A notification alone, with the user unchanged, must not start a request. Settling gives an
    // unwanted one time to reach the service before the counts are compared.
    users()->notifyListeners();
    settle();
    EXPECT_EQ(callsTo(kCouponsPath), coupons) << "the same user keeps the lists";

    // Without its spent coupon the scenario lists three coupons where there were four. The size
    // therefore tells the new user's list from the old one still on the page.
    account->edit([](fake::AccountScenario &s) { s.usedCoupons.clear(); });
    app::User other = *users()->user();
    other.uid = QStringLiteral("2002");
    // The old user's state is cleared before the new session is set, and listeners are told last,
    // so the page never reacts to a half-changed user.
    users()->clearPerUserState();
    users()->setSession(other);
    users()->notifyListeners();
    EXPECT_TRUE(waitUntil([&] { return callsTo(kCouponsPath) > coupons && callsTo(kCreditsPath) > credits; }));
    EXPECT_TRUE(waitUntil([&] { return page->couponCards().size() == 3; }))
        << "the new user's coupons are shown: " << page->couponCards().size() << " " << users()->usedCoupons().size();
}

TEST_P(CouponCenterTest, LeavingTheCreditTabDropsTheKeyboardFocus)
{
    startSignedIn();
    app::CouponCenterPage *page = openCenter({{"tab", "1"}});
    ASSERT_TRUE(page);
    QLineEdit *field = page->redeemCard()->codeField();
    // Qt reports focus for a widget only while its window is active, so the window is activated
    // first. The assertion that the field has focus gives the later check its meaning: a field
    // that never had it would pass.
    root->window()->activateWindow();
    QApplication::setActiveWindow(root->window());
    field->setFocus();
    settle();
    ASSERT_TRUE(field->hasFocus());
    page->tabs()->setCurrentIndex(0);
    settle();
    EXPECT_FALSE(field->hasFocus());
    saveScreenshot(root->window(), shot("coupons_after_switch"));
}

TEST_P(CouponCenterTest, AGuestIsAskedToSignInInsteadOfSeeingThePage)
{
    startRoot(GetParam().appId);
    const size_t coupons = callsTo(kCouponsPath);
    // openCenter is not used because it waits for the page, which a guest must not get to see. The
    // count taken above shows that no coupons are requested behind the dialog either.
    app::openRoute("couponCenter", app::rootNavigatorKey().currentContext());
    EXPECT_TRUE(waitUntil([&] { return routeNames(true).contains(QStringLiteral("accountRequiredDialog")); }));
    EXPECT_EQ(callsTo(kCouponsPath), coupons);
    closeDialogs();
    // Dismissing the dialog must also take the coupon center out of the routes, so that the guest
    // is not left on a page that needs an account.
    EXPECT_TRUE(waitUntil([&] { return !routeNames(false).contains(QStringLiteral("couponCenter")); }));
}

INSTANTIATE_TEST_SUITE_P(Skins, CouponCenterTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

// The card's checks before anything is sent, with the redemption counted rather than sent.
class RedeemCardGuards : public AccountPageFixture {};

// The card starts with a forbidden character and no user, so two checks could refuse it. Changing
// one condition at a time shows which is made first: the sign-in, then the characters, then
// whether a redemption is running.
TEST_F(RedeemCardGuards, GuestThenForbiddenCharactersThenBusyAreCheckedInThatOrder)
{
    startRoot();
    bool signedIn = false;
    int accountAsks = 0;
    int redemptions = 0;
    // The redeem service below stores the card's callbacks here and returns at once. The
    // redemption therefore counts as running until the test itself calls onDone.
    app::RedeemStoreCreditCallbacks pending;
    app::StoreCreditRedeemCard::Services services;
    services.signedIn = [&] { return signedIn; };
    services.userType = [] { return QStringLiteral("vip"); };
    services.showAccountRequired = [&] { ++accountAsks; };
    services.redeem = [&](QString, app::RedeemStoreCreditCallbacks callbacks) -> QCoro::Task<> {
        ++redemptions;
        pending = std::move(callbacks);
        co_return;
    };
    // The services hold references to the local variables above, so the card is deleted at the end
    // of the test, before those go out of scope.
    auto *card = new app::StoreCreditRedeemCard(QStringLiteral("AB#C"), services, app::rootNavigatorKey().currentContext());
    card->show();
    EXPECT_FALSE(card->description()->isVisible()) << "a guest gets no word on plans";

    runTask(card->redeemStoreCreditCode());
    EXPECT_EQ(accountAsks, 1) << "a guest is asked to sign in, even with a bad code";
    EXPECT_TRUE(dialogs().isEmpty());

    signedIn = true;
    // The description follows the sign-in state when the texts are refreshed; changing the
    // variable does not reach the card by itself.
    card->refreshTexts();
    EXPECT_TRUE(card->description()->isVisible());
    // Started without waiting for its end, because the test has to go on to read the dialog this
    // opens and then close it.
    app::detach(card->redeemStoreCreditCode());
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(textOf(dialogs().last()), app::translate("invalid_character"));
    closeDialogs();
    EXPECT_EQ(redemptions, 0);

    card->codeField()->setText("GOOD");
    // The service call has returned, yet the card must stay busy, since neither outcome has been
    // reported. The second call then finds it busy, and the count stays at 1.
    runTask(card->redeemStoreCreditCode());
    EXPECT_TRUE(card->redeeming());
    runTask(card->redeemStoreCreditCode());
    EXPECT_EQ(redemptions, 1) << "a second press while one runs is ignored";
    // Reporting the end is what frees the card for another redemption.
    pending.onDone();
    EXPECT_FALSE(card->redeeming());
    delete card;
}

}  // namespace
}  // namespace mirrow::test
