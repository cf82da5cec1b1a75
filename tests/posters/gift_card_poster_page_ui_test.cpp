// The gift-card poster page in the real root view, both skins, against the fake service over a real
// socket: the poster, its editor and actions for an unused card, the details of a used one, saving the
// texts (and a refused save), texts kept for cards without their own, finding a card by its number, and
// the saved and shared picture.
#include "poster_page_fixture.h"

#include <QPushButton>

#include "ui/posters/gift_card_details.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/shell/tree_navigation.h"
#include "ui/store/coupons/coupon_cards.h"
#include "ui/store/coupons/coupon_center_page.h"

namespace mirrow::test {
namespace {

using GiftPosterPageTest = PosterPageFixture;

// Builds one store credit as the fake service lists it. The plan name is itself JSON in a string,
// one entry per language, and tests that show a default message expect its "en" text, "One month".
// No message or sender is set, so a card made here counts as one without its own texts.
fake::Json credit(const std::string &number, const std::string &state)
{
    return fake::Json::object({{"number", fake::Json::string(number)}, {"state", fake::Json::string(state)},
                               {"plan_name", fake::Json::string("{\"en\": \"One month\", \"cn\": \"一个月\"}")},
                               {"created", fake::Json::string("2025-02-01 08:00:00")}});
}

TEST_P(GiftPosterPageTest, AnUnusedCardCanBePersonalisedAndItsTextsSaveWithTheCard)
{
    // Follows one card through opening, editing and saving; each stage relies on the state the one
    // before it left, so the order of the blocks matters.
    startSignedIn();
    // From the coupon center's list, as a user opens it.
    app::OpenRouteOptions tab;
    tab.params = QVariantMap{{"tab", 1}};
    app::openRoute("couponCenter", app::rootNavigatorKey().currentContext(), tab);
    app::CouponCenterPage *center = waitVisiblePage<app::CouponCenterPage>();
    // The list comes over the socket after the page is visible, so the click below has to wait for
    // all three cards. The first of them is GIFT-1, as the poster's code confirms.
    ASSERT_TRUE(center && waitUntil([&] { return center->creditItems().size() == 3; }));
    click(center->creditItems()[0]);
    app::GiftCardPosterPage *page = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(page && page->poster());
    // Background and other pictures load on their own time. Without this wait the background check
    // and the screenshot could run against a half-loaded poster.
    ASSERT_TRUE(waitUntil([&] { return page->poster()->picturesSettled(); }));
    settle();

    const app::PosterContent &poster = page->poster()->content();
    EXPECT_EQ(poster.code, "GIFT-1");
    EXPECT_EQ(poster.qrData, "https://127.0.0.1/gift?sc=GIFT-1&u=2001");
    EXPECT_EQ(poster.message, "Happy birthday!");
    EXPECT_EQ(poster.senderName, "Ann");
    EXPECT_EQ(page->poster()->backgroundSource(), QString::fromStdString(service.baseUrl() + "/poster-media/gift_bg.bmp"))
        << "the gift card's own background, loaded from the service";
    // The value reads as alpha, red, green, blue: FF is fully opaque, then FF, F3, E0.
    EXPECT_EQ(page->poster()->look().textColor.rgba(), 0xFFFFF3E0u);
    EXPECT_EQ(page->fileName(), "mirrow_gift_GIFT-1.png");
    ASSERT_TRUE(page->editor() && page->actions());
    ASSERT_TRUE(page->editor()->saveButton());
    EXPECT_FALSE(page->editor()->saveButton()->isEnabled()) << "the card's own texts: nothing to save";
    ASSERT_TRUE(page->details());
    EXPECT_TRUE(page->details()->findChild<QWidget *>("giftExpiryBox")) << "an unused card tells when it expires";
    saveScreenshot(root->window(), shot("gift_card"));

    // The composition count is taken before typing, so that the check after it shows the poster
    // was composed again and not merely that its content object changed.
    const quint64 drawn = page->poster()->compositions();
    // The text is added to the message already there, hence the leading space: "Happy birthday!"
    // becomes "Happy birthday! See you!".
    typeMessage(page->editor(), " See you!");
    EXPECT_EQ(page->poster()->content().message, "Happy birthday! See you!") << "the poster follows the typing";
    EXPECT_GT(page->poster()->compositions(), drawn);
    EXPECT_TRUE(page->editor()->saveButton()->isEnabled());
    EXPECT_FALSE(storedPreference("store_credit_poster_msg")) << "a card with its own message keeps edits to itself";
    scrollTo(page->editor());
    saveScreenshot(root->window(), shot("gift_editor"));

    click(page->editor()->saveButton());
    // The button is disabled again once the card's stored texts equal the typed ones. That happens
    // after the service has answered, so it also marks the moment when the recorded call and the
    // card can be checked.
    ASSERT_TRUE(waitUntil([&] { return !page->editor()->saveButton()->isEnabled(); })) << "saved: the texts match again";
    EXPECT_EQ(service.lastCallTo(kPosterUpdatePath).fields.textOf("message"), "Happy birthday! See you!");
    EXPECT_EQ(service.lastCallTo(kPosterUpdatePath).fields.textOf("cardno"), "GIFT-1");
    ASSERT_TRUE(page->card());
    // The saved text has to reach two places, the page's card and the user model's list. If the
    // list kept the old text, a poster opened from it later would start from the wrong message.
    EXPECT_EQ(page->card()->message, "Happy birthday! See you!");
    EXPECT_EQ(users()->storeCredits().first().message, "Happy birthday! See you!") << "the model's list holds the copy";

    scrollTo(page->actions());
    saveScreenshot(root->window(), shot("gift_actions"));
}

TEST_P(GiftPosterPageTest, ARefusedTextSaveSaysWhyAndTheSaveButtonStaysEnabled)
{
    // Here the poster is opened by card number alone, so the page has to look the card up before
    // it can offer an editor.
    startSignedIn();
    app::GiftCardPosterPage *page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-1"}});
    ASSERT_TRUE(page && waitUntil([&] { return page->editor() != nullptr; })) << "the card is found in the fetched list";
    // The refusal is set up after the card has loaded and before the save is clicked, so it is the
    // text update that meets it.
    fake::refusePosterTextUpdates(service, "poster texts are locked");
    typeMessage(page->editor(), "!");
    click(page->editor()->saveButton());
    // The service's own wording is expected in the snack bar unchanged. Waiting for it also makes
    // sure the refusal has been handled before the button and the card are checked.
    ASSERT_TRUE(waitUntil([&] { return snack() == "poster texts are locked"; })) << snack().toStdString();
    EXPECT_TRUE(page->editor()->saveButton()->isEnabled());
    EXPECT_EQ(page->card()->message, "Happy birthday!") << "the card keeps its old texts";
}

TEST_P(GiftPosterPageTest, TextsTypedForACardWithoutItsOwnReturnOnTheNextPoster)
{
    // The two extra cards are added before signing in, so the first fetched list already holds
    // them. Both lack their own texts, which is what makes the typed ones carry over.
    account->edit([](fake::AccountScenario &s) {
        s.credits.push_back(credit("GIFT-2", "enable"));
        s.credits.push_back(credit("GIFT-3", "enable"));
    });
    startSignedIn();
    app::GiftCardPosterPage *page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-2"}});
    ASSERT_TRUE(page && waitUntil([&] { return page->editor() != nullptr; }));
    // The default message is a translated text with the plan's name filled in; "One month" is the
    // English entry that credit() gave the card.
    const QString defaultMessage = app::translate("gift_poster_msg", std::nullopt, {{"plan", "One month"}});
    EXPECT_EQ(page->poster()->content().message, defaultMessage);
    EXPECT_TRUE(page->editor()->saveButton()->isEnabled()) << "a card without stored texts differs from any text";
    // The editor opens collapsed with its sender field hidden, so it is expanded and laid out
    // before anything is typed there.
    page->editor()->setExpanded(true);
    settle();
    type(page->editor()->senderField(), "Zed");
    typeMessage(page->editor(), " Enjoy.");
    // Typing alone stores both texts, with no click on save. The message goes under a key for
    // store credits, while the sender's key carries no such prefix.
    EXPECT_EQ(storedPreference("poster_sender_name"), "Zed");
    EXPECT_EQ(storedPreference("store_credit_poster_msg"), defaultMessage + " Enjoy.");

    // The first poster is closed before the next opens, so GIFT-3 gets a page of its own and its
    // texts can come only from what was stored.
    router()->pop();
    settle();
    page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-3"}});
    ASSERT_TRUE(page && waitUntil([&] { return page->editor() != nullptr; }));
    EXPECT_EQ(page->poster()->content().senderName, "Zed") << "another card starts with the typed texts";
    EXPECT_EQ(page->poster()->content().message, defaultMessage + " Enjoy.");

    page->editor()->setExpanded(true);
    settle();
    click(page->editor()->resetButton());
    // Reset shows the defaults at once and also drops both stored texts. The stored values are
    // waited for separately, because their removal may finish after the poster has changed.
    EXPECT_EQ(page->poster()->content().message, defaultMessage);
    EXPECT_EQ(page->poster()->content().senderName, app::defaultPosterSenderName());
    ASSERT_TRUE(waitUntil([&] { return !storedPreference("store_credit_poster_msg") && !storedPreference("poster_sender_name"); }));
}

TEST_P(GiftPosterPageTest, ACardMissingFromAFreshListStaysAPlaceholder)
{
    startSignedIn();
    // GIFT-0 is in the account's list as a used card. It serves as the contrast to GIFT-5 below,
    // and looking it up brings the list up to date.
    app::GiftCardPosterPage *page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-0"}});
    ASSERT_TRUE(page && waitUntil([&] { return page->used(); })) << "found once the stale list was fetched";
    EXPECT_FALSE(page->editor() || page->actions()) << "a used card is only shown";
    ASSERT_TRUE(page->details());
    EXPECT_TRUE(page->details()->findChild<QWidget *>("giftUsedBox"));
    EXPECT_TRUE(page->details()->findChild<QWidget *>("giftRedeemer"));
    EXPECT_EQ(page->poster()->content().footer, app::translate("gift_used_label"));
    saveScreenshot(root->window(), shot("gift_used_details"));
    // The number of list fetches so far is the baseline: the lookup of GIFT-5 must not add to it.
    const size_t fetches = callsTo(kStoreCreditsPath);

    // GIFT-5 joins the account only after the list was fetched, so the service knows the card
    // while the client's copy does not.
    account->edit([](fake::AccountScenario &s) { s.credits.push_back(credit("GIFT-5", "enable")); });
    router()->pop();
    settle();
    page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-5"}});
    ASSERT_TRUE(page);
    settle();
    EXPECT_EQ(callsTo(kStoreCreditsPath), fetches) << "the list is under a minute old: nothing is fetched";
    EXPECT_EQ(page->poster()->content().code, "GIFT-5") << "the placeholder shows the number";
    // Editor, actions and details all need a card that was found. With the number alone, the page
    // shows none of the three.
    EXPECT_FALSE(page->editor() || page->actions() || page->details());
}

TEST_P(GiftPosterPageTest, TheSavedPosterLandsInThePicturesFolderAsShown)
{
    startSignedIn();
    app::GiftCardPosterPage *page = openPoster<app::GiftCardPosterPage>("giftCode", {{"card_no", "GIFT-1"}});
    ASSERT_TRUE(page && waitUntil([&] { return page->actions() != nullptr; }));
    // The button may lie below the visible part of the page, and a click needs it in view.
    scrollTo(page->actions()->saveImageButton());
    click(page->actions()->saveImageButton());
    const QString file = pictures.filePath("mirrow_gift_GIFT-1.png");
    // The file is checked without waiting: saving the picture is finished by the time the click
    // returns.
    ASSERT_TRUE(QFile::exists(file));
    const QImage saved(file);
    EXPECT_EQ(saved.size(), page->poster()->size()) << "one image pixel per logical pixel";
    // The QR code is read back from the saved pixels, which shows that the picture on disk can be
    // scanned and not just that the poster held the right link.
    EXPECT_EQ(decodeQrIn(saved), "https://127.0.0.1/gift?sc=GIFT-1&u=2001");
    EXPECT_EQ(snack(), app::translate("poster_saved", std::nullopt, {{"file", "Downloads/mirrow_gift_GIFT-1.png"}}))
        << "the message names the folder";
    // Saving the picture also sends the card's texts, even though nothing was edited here. The
    // call travels over the socket, so it is waited for, and exactly one is expected.
    ASSERT_TRUE(waitUntil([&] { return callsTo(kPosterUpdatePath) == 1; })) << "the texts are saved alongside";

    QTemporaryDir chosen;
    // The scripted dialog gives this path as the user's choice. It lies in another folder than the
    // proposed one, so the checks below can tell the two apart.
    share.answer = chosen.filePath("gift.png");
    click(page->actions()->shareImageButton());
    EXPECT_EQ(share.proposed, file) << "the save dialog proposes the Pictures folder and the file's name";
    EXPECT_EQ(QImage(share.answer).size(), page->poster()->size());
    EXPECT_EQ(share.shownFolder, chosen.path());
}

TEST_P(GiftPosterPageTest, AnOutsideLocationCannotChooseTheQrLink)
{
    startSignedIn();
    // The page is reached through a location string here, not through parameters passed inside the
    // app. Besides the card number, the query carries a link, a custom flag, another number and a
    // state, none of which may shape the poster.
    router()->go("/giftCode?card_no=G-7&gift_link=https%3A%2F%2Fevil.test%2Fx&custom=true&number=EVIL&state=enable");
    app::GiftCardPosterPage *page = waitVisiblePage<app::GiftCardPosterPage>();
    ASSERT_TRUE(page && page->poster());
    // The link is built from the app's own gift address and the card_no value, G-7; the gift_link
    // value leaves no trace in it.
    EXPECT_EQ(page->poster()->content().qrData, "https://127.0.0.1/gift?sc=G-7&u=2001");
    EXPECT_EQ(page->code(), "G-7") << "no card made up from the location";
    // The query says state=enable, yet no editor appears: a state given in the location does not
    // make a card that can be edited.
    EXPECT_FALSE(page->editor());
}

INSTANTIATE_TEST_SUITE_P(Skins, GiftPosterPageTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
