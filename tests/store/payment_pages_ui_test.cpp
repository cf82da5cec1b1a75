// The payment-pending and payment-status pages in the real root view, both skins, against the fake service.
#include "store/payment_pages_fixture.h"

namespace mirrow::test {
namespace {

TEST_P(PaymentPagesTest, AWebPaymentWaitsWithItsCountdown)
{
    startRoot(GetParam().appId);
    auto *page = open<app::PaymentPendingPage>(
        "paymentPending", {{"payment", QVariantMap{{"oid", "O-1"}, {"method", "alipay"}, {"expire", "15"},
                                                   {"payurl", "https://pay.test/p/1"}}},
                           {"qrcode", false}});
    ASSERT_TRUE(page);
    // With qrcode false the page must not build a code view even though the payment has an
    // address; the spinner stands in its place.
    EXPECT_FALSE(page->findChild<app::QrCodeView *>());
    EXPECT_TRUE(page->findChild<QWidget *>("paymentSpinner")->isVisible());
    EXPECT_EQ(labelText(page, "appBarTitle"), app::translate("payment_pending_title"));
    ASSERT_TRUE(page->countdown());
    // The expiry is 15 minutes and some time may pass before this line runs. Comparing only the
    // start of the text accepts 15 minutes left as well as 14.
    EXPECT_TRUE(page->countdown()->text().startsWith("0:1")) << page->countdown()->text().toStdString();
    saveScreenshot(root->window(), shot("pending_web"));
    // The browser tab may have been closed before paying: the page opens the payment page again.
    auto *reopen = page->findChild<QPushButton *>("paymentReopen");
    ASSERT_TRUE(reopen);
    EXPECT_TRUE(reopen->isVisible());
    EXPECT_EQ(reopen->text(), app::translate("payment_reopen_button"));
    click(reopen);
    // The click may return before the address reaches the launcher, so the launch is waited for
    // before last() is read from the list.
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.last(), QUrl("https://pay.test/p/1"));
}

TEST_P(PaymentPagesTest, AQrPaymentShowsTheCodeOfItsAddress)
{
    startRoot(GetParam().appId);
    auto *page = open<app::PaymentPendingPage>(
        "paymentPending",
        {{"payment", QVariantMap{{"oid", "O-2"}, {"method", "wechat"}, {"payurl", "weixin://wxpay/bizpayurl?pr=abc"}}},
         {"qrcode", true}});
    ASSERT_TRUE(page);
    auto *qr = page->findChild<app::QrCodeView *>();
    ASSERT_TRUE(qr);
    EXPECT_TRUE(qr->encoded());
    // The address goes into the code unchanged, with its own scheme and query, because the paying
    // app has to read it back exactly.
    EXPECT_EQ(qr->text(), "weixin://wxpay/bizpayurl?pr=abc");
    EXPECT_LE(qr->width(), 200);
    EXPECT_EQ(labelText(page, "appBarTitle"), app::translate("payment_qr_code_title"));
    EXPECT_FALSE(page->countdown()) << "no expiry, no countdown";
    EXPECT_FALSE(page->findChild<QPushButton *>("paymentReopen")) << "a code to scan has no page to open";
    saveScreenshot(root->window(), shot("pending_qr"));
}

TEST_P(PaymentPagesTest, AStablecoinPaymentShowsItsAmountAndAddressToCopy)
{
    startRoot(GetParam().appId);
    // No qrcode flag is given here: the method alone, written in capitals, leads to the stablecoin
    // layout with its amount, address and warning.
    auto *page = open<app::PaymentPendingPage>(
        "paymentPending", {{"payment", QVariantMap{{"oid", "O-3"}, {"method", "USDT"}, {"amount", "12500000"},
                                                   {"payurl", "TQ1x2y3z4w5v6u7t8s9r0qponm"}, {"expire", "30"}}}});
    ASSERT_TRUE(page);
    // The reply counts in millionths: 12500000 / 1000000 is 12.5, shown without trailing zeros.
    EXPECT_EQ(labelText(page, "paymentUsdtAmount"), "12.5");
    EXPECT_EQ(labelText(page, "appBarTitle"), app::translate("payment_usdt_pending_title"));
    auto *copy = page->findChild<QPushButton *>("paymentAddressCopy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), "TQ1x2y3z4w5v6u7t8s9r0qponm");
    EXPECT_FALSE(page->findChild<QPushButton *>("paymentReopen")) << "a wallet address has no page to open";
    // The network warning is written with emphasis: the rich-text view draws it, without its tags.
    auto *description = page->findChild<app::HtmlContentView *>("paymentDescription");
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->isVisible());
    // The plain text holds what the view has drawn. Finding the network's name but no "<b>" shows
    // that the markup was read as markup and not printed.
    EXPECT_TRUE(description->toPlainText().contains("TRC-20"));
    EXPECT_FALSE(description->toPlainText().contains("<b>"));
    // Wrapped text needs more height the narrower it gets, so the height is measured against what
    // the text needs at its present width.
    EXPECT_GE(description->height(), description->heightForWidth(description->width())) << "not clipped";
    saveScreenshot(root->window(), shot("pending_usdt"));
    click(copy);
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == "TQ1x2y3z4w5v6u7t8s9r0qponm"; }));
}

TEST_P(PaymentPagesTest, AResultReplacesThePendingPage)
{
    startRoot(GetParam().appId);
    app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
    // The placeholder is filled with the order's id, so O-4 ends the link that the polling reports
    // below. The template is in place before the page opens.
    values.insert("payment_inquiry_link", QStringLiteral("https://help.test/order/{{oid}}"));
    app::RemoteConfig::instance().replace(values);
    auto *page = open<app::PaymentPendingPage>("paymentPending", {{"payment", QVariantMap{{"oid", "O-4"}}}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->polling()->inquiryLink(), "https://help.test/order/O-4");
    // The signal is emitted by hand, which gives the page its result without waiting for a poll or
    // preparing an order in the fake service.
    emit page->polling()->finished({{"status", "success"}});
    app::PaymentStatusPage *status = nullptr;
    // The status page can exist before it is shown, so the wait asks for both and keeps the
    // pointer for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return (status = root->findChild<app::PaymentStatusPage *>()) && status->isVisible(); }));
    settle();
    // The old route may still be listed for a moment after the new page appears, so its removal is
    // waited for instead of checked once.
    EXPECT_TRUE(waitUntil([&] { return !routeNames(false).contains("paymentPending"); }))
        << "the pending page is replaced, not kept below";
    EXPECT_TRUE(status->succeeded());
    EXPECT_EQ(labelText(status, "paymentResultMessage"), app::translate("payment_success_msg"));
    // The result carried only a status and no link, so there is nothing to inquire at and no
    // button.
    EXPECT_FALSE(status->inquiryButton());
    // Built before it joins the window, its button still writes in the skin's typeface.
    auto *account = status->findChild<QPushButton *>("paymentAccountButton");
    ASSERT_TRUE(account);
    EXPECT_EQ(fontFamiliesOf(account), skinFontFamilies());
    saveScreenshot(root->window(), shot("status_success"));
}

TEST_P(PaymentPagesTest, NotReceivedOffersTheInquiryOnceTheLinkOpens)
{
    startRoot(GetParam().appId);
    // A link without any status stands for a payment that has not arrived: the page counts it as
    // not succeeded and takes the not-received texts.
    auto *status = open<app::PaymentStatusPage>("paymentStatus", {{"link", "https://help.test/order/O-5"}});
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->succeeded());
    EXPECT_EQ(labelText(status, "paymentResultMessage"), app::translate("payment_not_receive_msg"));
    EXPECT_EQ(labelText(status, "appBarTitle"), app::translate("payment_not_receive_title"));
    // The button need not be there when the page becomes visible, so the test waits for it before
    // taking the picture and clicking.
    ASSERT_TRUE(waitUntil([&] { return status->inquiryButton() != nullptr; }));
    settle();
    saveScreenshot(root->window(), shot("status_not_received"));
    click(status->inquiryButton());
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.last(), QUrl("https://help.test/order/O-5"));

    // A status without texts of its own falls back to the not-received ones; "success" wins over it.
    auto *pending = open<app::PaymentStatusPage>("paymentStatus", {{"status", "refunded"}, {"success", "1"}});
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->succeeded());
    EXPECT_EQ(labelText(pending, "appBarTitle"), app::translate("payment_not_receive_title"));
}

TEST_P(PaymentPagesTest, APageWithoutAnOrderClosesItself)
{
    startRoot(GetParam().appId);
    // The payment has a method but no order id, and no upgrade order is passed either, so there is
    // nothing to poll for. The page does appear, then takes its own route off the stack.
    auto *page = open<app::PaymentPendingPage>("paymentPending", {{"payment", QVariantMap{{"method", "alipay"}}}});
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return !routeNames(false).contains("paymentPending"); }));
}

INSTANTIATE_TEST_SUITE_P(Skins, PaymentPagesTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

// Adds the method sheet's helpers to the pages' fixture. As a suite of its own it needs its own
// instantiation below; the one for PaymentPagesTest does not cover it.
class PaymentMethodSheetTest : public PaymentPagesTest {
protected:
    // Both settings are lists divided by "|". They are laid over the current values, so the rest
    // of the configuration stays as it was.
    void configure(const QString &methods, const QString &recommended)
    {
        app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
        values.insert("payment_methods", methods);
        values.insert("rec_payment_methods", recommended);
        app::RemoteConfig::instance().replace(values);
    }

    // Opens the sheet without waiting for its end. The coroutine writes to chosen and closed when
    // the sheet closes, so both variables must live until then. The result of the wait is not
    // checked here; callers test the pointer.
    app::PaymentMethodSheet *openSheet(std::optional<QString> &chosen, bool &closed)
    {
        // The lambda is a temporary and captures nothing on purpose: captures would be gone once
        // it is destroyed, while the coroutine is still suspended. Parameters are copied into the
        // coroutine's own frame. The choice is written before the flag, so once closed is true,
        // chosen is final.
        app::detach([](QWidget *context, std::optional<QString> *out, bool *done) -> QCoro::Task<> {
            *out = co_await app::choosePaymentMethod(context);
            *done = true;
        }(app::rootNavigatorKey().currentContext(), &chosen, &closed));
        app::PaymentMethodSheet *sheet = nullptr;
        // The search starts at the window and not at the current page, so it finds the sheet
        // wherever it is placed inside that window.
        waitUntil([&] { return (sheet = root->window()->findChild<app::PaymentMethodSheet *>()) && sheet->isVisible(); });
        settle();
        return sheet;
    }
};

TEST_P(PaymentMethodSheetTest, OffersTheConfiguredMethodsAndClosesWithTheChosenOne)
{
    startRoot(GetParam().appId);
    // The list mixes capitals, spaces and empty pieces. The recommended list names paypal, which
    // is not configured, and the sheet must not offer it.
    configure("CreditCard| USDT ||alipay|", "usdt|paypal");
    std::optional<QString> chosen;
    bool closed = false;
    app::PaymentMethodSheet *sheet = openSheet(chosen, closed);
    ASSERT_TRUE(sheet);
    QStringList methods;
    for (app::PaymentMethodTile *tile : sheet->tiles())
        methods.append(tile->method());
    EXPECT_EQ(methods, (QStringList{"creditcard", "usdt", "alipay"})) << "empty pieces are no method";
    // The first tile starts out selected, although the recommended usdt stands second.
    EXPECT_TRUE(sheet->tiles().front()->selected());
    saveScreenshot(root->window(), shot("method_sheet"));
    // A click on a tile only moves the selection. The sheet stays open until the pay button is
    // pressed.
    click(sheet->tiles().at(1));
    EXPECT_EQ(sheet->selected(), "usdt");
    EXPECT_FALSE(sheet->tiles().front()->selected());
    click(sheet->payButton());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(chosen, "usdt");
}

TEST_P(PaymentMethodSheetTest, ClosingItOrHavingNoMethodGivesNothing)
{
    startRoot(GetParam().appId);
    configure("", "");
    // Starts with a value, so that the empty result at the end proves the closing sheet wrote it
    // and it was not merely left untouched.
    std::optional<QString> chosen = "x";
    bool closed = false;
    app::PaymentMethodSheet *sheet = openSheet(chosen, closed);
    ASSERT_TRUE(sheet);
    // Without methods the sheet still opens, with a message in place of the tiles and no pay
    // button, since there would be nothing to choose.
    EXPECT_TRUE(sheet->tiles().isEmpty());
    EXPECT_FALSE(sheet->payButton());
    EXPECT_EQ(labelText(sheet, "paymentMethodEmpty"), app::translate("payment_method_empty"));
    saveScreenshot(root->window(), shot("method_sheet_empty"));
    click(sheet->findChild<QToolButton *>("paymentMethodClose"));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(chosen);
}

INSTANTIATE_TEST_SUITE_P(Skins, PaymentMethodSheetTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);


// A platform-store build's home screen hands the store's purchase updates to the app's purchases: a paid
// transaction's receipt goes to the service and the result page follows.
TEST_P(PaymentPagesTest, AStoreBuildsHomeScreenFollowsAPurchaseToTheResultPage)
{
    // The bundle, the channel and the platform store are all in place before the root view starts,
    // so the home screen is built as that of a store build.
    becomeStoreBuild();
    auto platformStore = std::make_shared<FakeInAppPurchase>();
    platform::registry().provide<platform::InAppPurchase>(platformStore);
    startRoot(GetParam().appId);
    signIn();
    ASSERT_TRUE(app::AppIdentity::isStoreBuild());

    platform::PurchaseUpdate paid;
    paid.productId = "vip.monthly";
    paid.purchaseId = "t-1";
    paid.status = platform::PurchaseUpdate::Status::Purchased;
    paid.verificationData = "receipt";
    paid.verificationSource = "app_store";
    paid.needsCompletion = true;
    // A batch reaches only those subscribed at that moment and is not kept for later ones.
    // Delivered before the home screen subscribes, the update would be lost.
    ASSERT_TRUE(waitUntil([&] { return platformStore->subscribers() > 0; }))
        << "the home screen subscribes once an account is signed in";
    platformStore->deliver({paid});
    ASSERT_TRUE(waitUntil([&] { return service.callCount("/api/v3/pay/iap") > 0; }));
    app::PaymentStatusPage *status = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (status = root->findChild<app::PaymentStatusPage *>()) && status->isVisible(); }));
    // The wait above is an EXPECT and lets the test go on after a failure, so the pointer is
    // checked before it is used.
    EXPECT_TRUE(status && status->succeeded());
    // The platform names its source "app_store", while the service is sent "appstore" as the
    // method.
    EXPECT_EQ(service.lastCallTo("/api/v3/pay/iap").fields.textOf("method"), "appstore");
    // The update asked for completion, so the purchase must also be reported back to the platform
    // store as completed.
    EXPECT_TRUE(waitUntil([&] { return !platformStore->completed.isEmpty(); }));

}

TEST_P(PaymentPagesTest, ACheckoutFailureSaysWhy)
{
    startRoot(GetParam().appId);
    // The dialog's task is detached because it may last as long as the dialog is open, and the
    // test has to look at the dialog meanwhile. The reason is passed in and must appear word for
    // word.
    app::detach(app::showCheckoutFailedDialog(app::rootNavigatorKey().currentContext(), "The coupon has expired."));
    app::AppDialog *dialog = waitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(titleOf(dialog), app::translate("checkout_failed"));
    EXPECT_EQ(textOf(dialog), "The coupon has expired.");
    saveScreenshot(root->window(), shot("checkout_failed"));
    closeDialogs();
}

}  // namespace
}  // namespace mirrow::test
