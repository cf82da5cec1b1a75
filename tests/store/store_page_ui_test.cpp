// The store page in the real root view, both skins, against the fake service: plans, devices, coupons, the
// platform store's panel and the checkout into the pending page.
#include "store/payment_pages_fixture.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {
namespace {

class StorePageTest : public PaymentPagesTest {
protected:
    // Opens the store with the given route parameters and returns once the first tab has cards.
    // The result is null when the page did not open, so callers assert it before use.
    app::StorePage *openStore(const QVariantMap &params = {})
    {
        // The current values are copied, changed and put back as a whole, which keeps the other
        // settings. This has to happen before the page opens, since the page is built against
        // them.
        app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
        values.insert("payment_methods", QStringLiteral("alipay|usdt"));
        values.insert("enable_coupon", QStringLiteral("true"));
        app::RemoteConfig::instance().replace(values);
        auto *page = open<app::StorePage>("store", params);
        if (page)
            waitUntil([&] { return !page->planList(0)->cards().isEmpty(); });
        settle();
        return page;
    }
    // Searches the cards that exist at this moment. The list builds cards just for rows near the
    // view, so null can also mean that the plan's row is far away. Look a card up again after a
    // scroll, refresh or language change instead of keeping the pointer.
    app::PlanCard *card(app::StorePage *page, int tab, const char *id)
    {
        for (app::PlanCard *c : page->planList(tab)->cards())
            if (c->inputs().plan.id == QString::fromLatin1(id))
                return c;
        return nullptr;
    }
};

TEST_P(StorePageTest, AUserPicksAPlanAndDevicesAndPaysIntoThePendingPage)
{
    startRoot(GetParam().appId);
    signIn();
    // Tours recorded during start and sign-in are dropped, so the list must come to hold the
    // store's tour and nothing else.
    shell.tours.clear();
    app::StorePage *page = openStore();
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return shell.tours == QStringList{"store"}; })) << "the store's tour, once its plans are in";
    auto *checkout = page->findChild<QPushButton *>("storeCheckout");
    ASSERT_TRUE(checkout);
    EXPECT_EQ(fontFamiliesOf(checkout), skinFontFamilies()) << "the skin's typeface, as the rest of the page";
    // The recommended plan is chosen when nothing was: the VIP plan is the fake's recommended one, on its tab.
    ASSERT_TRUE(card(page, 0, "11"));
    click(card(page, 0, "12"));
    ASSERT_TRUE(page->state()->selectedPlan());
    EXPECT_EQ(page->state()->selectedPlan()->id, "12");
    // Plan 12 covers two devices, which is also the lowest count, so the minus button starts
    // disabled.
    EXPECT_EQ(page->state()->devices(), 2);
    EXPECT_FALSE(page->minusButton()->isEnabled());
    EXPECT_TRUE(card(page, 0, "12")->inputs().selected);
    EXPECT_FALSE(card(page, 0, "11")->inputs().selected) << "one card carries the mark";
    // The list holds pointers, so the comparison after the step fails if a card was rebuilt, even
    // when the new one looks the same.
    const QList<app::PlanCard *> before = page->planList(0)->cards();
    click(page->plusButton());
    EXPECT_EQ(page->devicesLabel()->text(), "3");
    EXPECT_EQ(page->planList(0)->cards(), before) << "a device step leaves the cards as they are";
    EXPECT_TRUE(page->totalLabel()->text().contains(QString::fromUtf8("¥74.99"))) << page->totalLabel()->text().toStdString();
    saveScreenshot(root->window(), shot("store_regular"));

    // The tap's task goes on while the payment sheet is open. Waiting for it here would block
    // before the test could press the sheet's button, so it is left to run.
    app::detach(page->onCheckoutTap());
    app::PaymentMethodSheet *sheet = nullptr;
    // The sheet is searched for again on each poll and kept in the variable as a side effect, so
    // after the assertion it points to a visible sheet.
    ASSERT_TRUE(waitUntil([&] { return (sheet = root->window()->findChild<app::PaymentMethodSheet *>()) && sheet->isVisible(); }));
    settle();
    click(sheet->payButton());
    app::PaymentPendingPage *pending = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pending = root->findChild<app::PaymentPendingPage *>()) && pending->isVisible(); }));
    const fake::FakeCall pay = service.lastCallTo("/api/v3/pay");
    // The order names the plan by its pid, 102, not by the id 12 that the cards use. Three devices
    // on a plan for two make the one extra sent as "link".
    EXPECT_EQ(pay.fields.textOf("pid"), "102");
    EXPECT_EQ(pay.fields.textOf("link"), "1");
    EXPECT_EQ(pay.fields.textOf("method"), "alipay");
    EXPECT_EQ(pending->payment().method, "alipay");
    // An assertion rather than an expectation, since last() on an empty list is undefined.
    ASSERT_FALSE(launcher->launched.isEmpty()) << "a web payment opens the browser";
    EXPECT_EQ(launcher->launched.last().host(), "127.0.0.1");
}

// A plan card's data line reads as a phrase in each language, for an unlimited allowance too.
TEST_P(StorePageTest, APlanCardNamesItsDataInEachLanguage)
{
    startRoot(GetParam().appId);
    app::StorePage *page = openStore();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return card(page, 0, "11") != nullptr; }));
    app::LocaleModel &locale = app::LocaleModel::instance();
    // The locale model is one instance shared by the whole process, so the language is put back at
    // the end for the tests that follow.
    const QString before = locale.language();
    struct Language {
        QString code;
        QString unlimited;
    };
    // The expected phrases are written out and not taken from the translations, so a missing or
    // swapped text cannot agree with itself.
    for (const Language &language : {Language{"en", "Unlimited data"}, Language{"zh_hans", QString::fromUtf8("不限流量")}}) {
        SCOPED_TRACE(language.code.toStdString());
        locale.setLanguage(language.code, root.get());
        // The card is looked up twice within one poll because the change of language may rebuild
        // the list; between two polls the card can be missing.
        EXPECT_TRUE(waitUntil([&] { return card(page, 0, "11") && card(page, 0, "11")->inputs().data == language.unlimited; }))
            << (card(page, 0, "11") ? card(page, 0, "11")->inputs().data.toStdString() : std::string("no card"));
        // The page's own texts, set when it was built, follow the language too.
        auto *title = page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
        ASSERT_NE(title, nullptr);
        // These texts do not come from the plans, so a page that merely reloaded its cards would
        // still fail here.
        EXPECT_EQ(title->text(), app::translate("store_title"));
        auto *tabs = page->findChild<QTabBar *>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(0), app::translate("plan_regular"));
        settle();
        saveScreenshot(root->window(), shot(language.code == "en" ? "store_data_en" : "store_data_zh"));
    }
    locale.setLanguage(before, root.get());
}

TEST_P(StorePageTest, ACouponChangesTheTotalAndAPresetPlanOpensItsTab)
{
    startRoot(GetParam().appId);
    signIn();
    // The route names the plan by pid, and the page has to find plan 21 behind it, open the VIP
    // tab and check the coupon without a tap from the user.
    app::StorePage *page = openStore({{"pid", "201"}, {"coupon", "SAVE4"}});
    ASSERT_TRUE(page);
    // The plan can be chosen only after the plans have loaded, so both conditions are polled
    // together rather than read once.
    ASSERT_TRUE(waitUntil([&] { return page->state()->selectedPlan() && page->tabs()->currentIndex() == 1; }));
    EXPECT_EQ(page->state()->selectedPlan()->id, "21");
    ASSERT_TRUE(waitUntil([&] { return page->state()->couponApplied(); }));
    EXPECT_EQ(service.lastCallTo("/api/v3/coupons/validate").fields.textOf("pid"), "201");
    // Amounts are whole hundredths: 1599 is shown as ¥15.99, and the price before the coupon stays
    // beside it as ¥29.99.
    EXPECT_EQ(page->state()->finalPrice(), 1599);
    settle();
    EXPECT_TRUE(page->totalLabel()->text().contains(QString::fromUtf8("¥15.99")));
    EXPECT_EQ(page->listTotalLabel()->text(), QString::fromUtf8("¥29.99"));
    EXPECT_TRUE(page->listTotalLabel()->isVisible());
    saveScreenshot(root->window(), shot("store_vip_coupon"));

}

TEST_P(StorePageTest, TheTabInViewPicksItsRecommendedPlanAndARefreshDropsAGoneOne)
{
    startRoot(GetParam().appId);
    signIn();
    // The route gives a tab but no plan, so the choice has to come from that tab's recommended
    // plan and not from the first tab's.
    app::StorePage *page = openStore({{"type", "vip"}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->state()->selectedPlan().has_value(); }));
    EXPECT_EQ(page->state()->selectedPlan()->id, "21") << "the VIP tab's recommended plan";
    EXPECT_EQ(page->tabs()->currentIndex(), 1);

    // Scripted after the first load, so it reaches only the refresh. The reply holds plan 11
    // alone, which empties the VIP tab and leaves the chosen plan 21 without a match.
    answer("/api/v3/plan/get", {.reply = parsed(R"({"status": "ok", "prices": [
        {"id": 11, "pid": "101", "price": "{\"rmb\": 1999}", "link": 1, "time": 43200}]})")});
    click(page->planList(1)->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return !page->state()->selectedPlan(); })) << "the chosen plan is no longer sold";
    // Without a chosen plan there is nothing to pay for, so the bar must go together with the
    // choice.
    EXPECT_FALSE(page->checkoutBar()->isVisible());
}

TEST_P(StorePageTest, TenThousandPlansBuildOnlyTheCardsNearTheView)
{
    constexpr int kPlans = 10'000;
    QStringList prices;
    // The first argument fills both id and weight, and the pid is 100000 higher: plan 1 has pid
    // 100001 and plan 10000 has 110000. Id, weight and position rise together, so the first and
    // last rows are known.
    for (int i = 0; i < kPlans; ++i)
        prices.append(QStringLiteral(R"({"id": %1, "pid": "%2", "type": "regular", "weight": %1, "price": "{\"rmb\": 1999}", "link": 1, "time": 43200})")
                          .arg(i + 1)
                          .arg(100000 + i + 1));
    // Set before the root starts, so that no earlier load can bring the fake's usual plans.
    answer("/api/v3/plan/get",
           {.reply = parsed(QStringLiteral(R"({"status": "ok", "prices": [%1]})").arg(prices.join(',')).toStdString().c_str())});
    startRoot(GetParam().appId);
    signIn();
    app::StorePage *page = openStore();
    ASSERT_TRUE(page);
    app::PlanList *list = page->planList(0);
    ASSERT_TRUE(waitUntil([&] { return card(page, 0, "1") != nullptr; }));
    // The list knows all the plans; the limits below apply to the widgets made for them.
    EXPECT_EQ(list->shownPlans().size(), kPlans);
    EXPECT_TRUE(card(page, 0, "1")->isVisible());
    app::PooledRowsView *view = list->view();
    // The view and a screen on either side, whatever the number of plans.
    const auto nearTheView = [&] {
        // Cards given up with deleteLater stay children of the list until this event is handled,
        // so it is sent by hand to keep them out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Three view heights of rows, plus 3 for rows cut at the edges. A view 600 high with rows
        // of 100 would allow 3 * 600 / 100 + 3 = 21 cards.
        return 3 * view->viewport()->height() / view->rowHeight() + 3;
    };
    EXPECT_LE(list->findChildren<app::PlanCard *>().size(), nearTheView());
    // Allows about 20 objects for each card near the view and 2000 for the rest of the page. With
    // 21 cards that is 2420, far below the 10,000 that a single object per plan would add.
    EXPECT_LT(page->findChildren<QObject *>().size(), 20 * nearTheView() + 2000) << "no object per plan";
    saveScreenshot(root->window(), shot("store_ten_thousand"));

    // Jumps to the end in one move, so the rows in between are not scrolled through and the cards
    // at the top have to be released.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    app::PlanCard *last = card(page, 0, "10000");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible());
    // Rows count from 0, so the last plan is row 9999; its whole rectangle must lie inside the
    // view, not just an edge of it.
    EXPECT_TRUE(view->viewport()->rect().contains(view->rowRect(kPlans - 1)));
    // Flushed before the lookup, as the cards just released would otherwise still be counted as
    // children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card(page, 0, "1")) << "the first cards went once far from the view";
    EXPECT_LE(list->findChildren<app::PlanCard *>().size(), nearTheView());
    saveScreenshot(root->window(), shot("store_ten_thousand_end"));
    // A card made after the scroll must answer a click like the first ones, with the plan of its
    // own row and not that of a row shown earlier.
    click(last);
    ASSERT_TRUE(waitUntil([&] { return page->state()->selectedPlan().has_value(); }));
    EXPECT_EQ(page->state()->selectedPlan()->id, "10000");
    EXPECT_TRUE(card(page, 0, "10000")->inputs().selected);
}

TEST_P(StorePageTest, TheShopPopupGreetsTheStoreAndItsButtonOpensTheLink)
{
    startRoot(GetParam().appId);
    signIn();
    // The popup's text and link have to be in place before the route opens, since opening the
    // store is what brings up the dialog.
    app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
    values.insert("shop_popup", QStringLiteral("Prices change on Monday"));
    values.insert("shop_popup_link", QStringLiteral("https://127.0.0.1/sale"));
    app::RemoteConfig::instance().replace(values);
    // The route is opened directly because the dialog is what the test waits for; openStore would
    // settle the page and write the settings once more.
    app::openRoute("store", app::rootNavigatorKey().currentContext());
    app::AppDialog *dialog = waitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(titleOf(dialog), app::translate("notice_store_title"));
    EXPECT_EQ(textOf(dialog), "Prices change on Monday");
    ASSERT_TRUE(dialog->button());
    EXPECT_EQ(dialog->button()->text(), app::translate("popup_redirect"));
    saveScreenshot(root->window(), shot("store_popup"));
    click(dialog->button());
    // The launch follows the click after a while, so it is polled before the last link is read.
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.last(), QUrl("https://127.0.0.1/sale"));
}

TEST_P(StorePageTest, ThePurchasePanelSaysWhyTheStoreIsAwayOrShowsTheListsForTheNormalCheckout)
{
    // Takes one platform store that is not available through three openings of the page: lists
    // switched off, lists switched on, and the route without its flag. The build and the store
    // have to be set before the root starts.
    becomeStoreBuild();
    // A store build asks its platform store from the start.
    auto platformStore = std::make_shared<FakeInAppPurchase>();
    platformStore->available = false;
    // The gate holds back the answer about availability until the test sets it, which makes the
    // short time in which nothing is known last long enough to check.
    platformStore->availabilityGate = std::make_shared<AsyncEvent>();
    platform::registry().provide<platform::InAppPurchase>(platformStore);
    startRoot(GetParam().appId);
    signIn();
    ASSERT_TRUE(app::AppIdentity::isStoreBuild());
    // Called before each opening, so every page is built under the setting its part of the test
    // needs.
    const auto configure = [](const char *showPlans) {
        app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
        values.insert("no_iap_show_plan", QString::fromLatin1(showPlans));
        app::RemoteConfig::instance().replace(values);
    };
    // A missing page, a missing panel and a hidden label all give an empty text, so an empty
    // result means that the user sees no status.
    const auto statusOf = [](app::StorePage *page) {
        QLabel *status = page && page->purchasePanel() ? page->purchasePanel()->statusLabel() : nullptr;
        return status && status->isVisible() ? status->text() : QString();
    };
    const QVariantMap inStore{{"showIAP", "true"}};
    // Closes the page and waits until it is deleted or hidden. The guarded pointer turns null on
    // deletion, so the poll does not touch a page that is gone. Without the wait the next opening
    // could find the old page.
    const auto leave = [this](app::StorePage *shown) {
        QPointer<app::StorePage> gone(shown);
        if (app::Router *router = app::Router::of(shown))
            router->pop();
        EXPECT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }));
    };

    // Until the platform answers nobody knows whether its store is there; this one has none.
    configure("off");
    app::StorePage *page = open<app::StorePage>("store", inStore);
    ASSERT_TRUE(page && page->purchasePanel());
    EXPECT_EQ(statusOf(page), app::translate("iap_store_connecting"));
    // While the answer is open the lists stay hidden as well, so a user cannot start a normal
    // checkout that would have to be taken back.
    EXPECT_FALSE(page->planList(0)->isVisible());
    saveScreenshot(root->window(), shot("iap_connecting"));
    // Releases the answer, which is "not available", and the text must change on the page already
    // open.
    platformStore->availabilityGate->set();
    EXPECT_TRUE(waitUntil([&] { return statusOf(page) == app::translate("iap_store_unavailable"); }));
    EXPECT_FALSE(page->planList(0)->isVisible());
    saveScreenshot(root->window(), shot("iap_unavailable"));
    leave(page);

    // With plans allowed without the store, the lists show and a plan goes to the normal checkout.
    configure("on");
    // The store is still unavailable; the setting alone now turns the same route into plan lists
    // with a checkout bar.
    page = open<app::StorePage>("store", inStore);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return card(page, 0, "12") != nullptr; }));
    EXPECT_TRUE(statusOf(page).isEmpty());
    click(card(page, 0, "12"));
    ASSERT_TRUE(waitUntil([&] { return page->state()->selectedPlan().has_value(); }));
    EXPECT_EQ(page->state()->selectedPlan()->id, "12");
    EXPECT_TRUE(page->checkoutBar()->isVisible());
    saveScreenshot(root->window(), shot("iap_lists"));
    leave(page);

    // On a store build the route without "showIAP" takes the build's flag: the panel again.
    configure("off");
    // The empty parameters matter: with no flag in the route, the panel can come only from the
    // kind of build.
    page = open<app::StorePage>("store", {});
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->purchasePanel()) << "showIAP left unset on a store build";
}

// A build that is not sold through a platform store never shows the store's panel, whatever the route says:
// the two plan lists show and a plan goes to the normal checkout.
TEST_P(StorePageTest, ABuildOutsideThePlatformStoresShowsThePlanListsEvenWithShowIAP)
{
    startRoot(GetParam().appId);
    signIn();
    // Checks the starting point: if the build counted as a store build, the test would prove
    // nothing.
    ASSERT_FALSE(app::AppIdentity::isStoreBuild());
    app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
    // The value that hides the lists on a store build, so the lists seen below are due to the kind
    // of build and not to this setting.
    values.insert("no_iap_show_plan", QStringLiteral("off"));
    app::RemoteConfig::instance().replace(values);
    app::StorePage *page = open<app::StorePage>("store", {{"showIAP", "true"}});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->purchasePanel());
    ASSERT_TRUE(waitUntil([&] { return card(page, 0, "12") != nullptr; })) << "the plain lists";
    EXPECT_TRUE(page->planList(0)->isVisible());
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    // Looks at all labels of the page, since there is no panel to ask. A hidden label with this
    // text is accepted; one the user can see is not.
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->isVisible() && label->text() == app::translate("iap_store_unavailable");
    }));
    saveScreenshot(root->window(), shot("store_lists_outside_platform_stores"));
}

// Every test of this page runs once for each skin, so a step added to a test has to work in all of
// them.
INSTANTIATE_TEST_SUITE_P(Skins, StorePageTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
