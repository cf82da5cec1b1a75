// The coupon center's card texts and the store-credit poster's choice of link, caption and state.
#include <gtest/gtest.h>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "support/case_names.h"
#include "ui/store/coupons/coupon_texts.h"
#include "ui/store/coupons/store_credit_poster.h"

namespace mirrow::test {
namespace {

// One case of the discount label. The expected text is not spelled out: the test translates the
// key with these placeholders itself, so the rows hold in whatever language the locale model is
// using.
struct CouponLabelRow {
    const char *name;
    const char *type;
    double amount;
    const char *key;
    // A percentage fills two values: 20 leaves a remaining_price of 8, which is (100 - 20) / 10,
    // and 15.9 is first cut to 15, which leaves 8.5. Minutes are divided by 1440: 4320 gives 3
    // days, while 2160 gives 1.5 and rounds up to 2.
    app::Placeholders placeholders;
};

// The discount names the amount as the service means it: a share of the price, an amount in the coupon's
// currency with its decimals, or minutes as whole days.
const CouponLabelRow kCouponLabels[] = {
    {"percentage20", "percentage", 20, "coupon_off_percentage_label", {{"percentage_off", "20"}, {"remaining_price", "8"}}},
    {"percentageCutToWhole", "percentage", 15.9, "coupon_off_percentage_label",
     {{"percentage_off", "15"}, {"remaining_price", "8.5"}}},
    {"percentage100IsFree", "percentage", 100, "coupon_free_label", {{"percentage_off", "100"}, {"remaining_price", "0"}}},
    {"fixedKeepsItsHalf", "fixed", 9.5, "coupon_off_fixed_label", {{"amount", "¥9.5"}}},
    {"fixedWhole", "fixed", 12, "coupon_off_fixed_label", {{"amount", "¥12"}}},
    {"extraDays4320", "extra_days", 4320, "coupon_extra_days_label", {{"days", "3"}}},
    {"extraDaysHalfRoundsUp", "extra_days", 2160, "coupon_extra_days_label", {{"days", "2"}}},
};

class CouponLabel : public ::testing::TestWithParam<CouponLabelRow> {};

TEST_P(CouponLabel, TellsTheDiscountOfItsType)
{
    const CouponLabelRow &row = GetParam();
    // The currency is left unset, so the fixed rows also pin the default symbol, "¥".
    app::Coupon coupon;
    coupon.discountType = row.type;
    coupon.discountAmount = row.amount;
    // Copied because the row is const. The day unit is itself a translated word, so it is looked
    // up while the test runs instead of standing in the static table.
    app::Placeholders placeholders = row.placeholders;
    if (placeholders.contains("days"))
        placeholders.insert("day_unit", app::translate("day_unit"));
    // An unknown key translates to itself. Without this check a key missing from the table could
    // make both sides of the next comparison the same bare key, and the case would pass for
    // nothing.
    ASSERT_NE(app::translate(row.key), row.key) << "the built-in table holds the key";
    EXPECT_EQ(app::couponDiscountLabel(coupon), app::translate(row.key, std::nullopt, placeholders));
}

INSTANTIATE_TEST_SUITE_P(Types, CouponLabel, ::testing::ValuesIn(kCouponLabels), testsupport::ByName{});

TEST(CouponTexts, UnknownTypesSayNothingAndTheMinimumSpendKeepsItsDecimals)
{
    app::Coupon coupon;
    // Close to "percentage" but not equal: the type must match exactly, and any other value gives
    // an empty text even though an amount is set.
    coupon.discountType = "percent";
    coupon.discountAmount = 10;
    EXPECT_EQ(app::couponDiscountLabel(coupon), "");

    EXPECT_EQ(app::couponMinimumSpendText(coupon), "") << "no minimum, no line";
    coupon.minimumOrderAmount = 29.9;
    // The lower-case code still finds its symbol, and 29.9 is neither rounded nor padded to two
    // decimals.
    coupon.currency = "usd";
    EXPECT_EQ(app::couponMinimumSpendText(coupon),
              app::translate("coupon_min_spend_label", std::nullopt, {{"amount", "$29.9"}}));
}

TEST(CouponTexts, DatesNameUseBeforeExpiryAndCreditsCountOnlyUsableCards)
{
    app::Coupon coupon;
    EXPECT_EQ(app::couponDateText(coupon), "");
    coupon.endTime = QDateTime(QDate(2099, 1, 2), QTime(12, 0));
    EXPECT_EQ(app::couponDateText(coupon), app::translate("coupon_expiration_date", std::nullopt, {{"date", "2099-01-02"}}));
    // The end time stays set, so both dates are present here and the date of use must win over the
    // expiry.
    coupon.usedTime = QDateTime(QDate(2025, 1, 15), QTime(9, 30));
    EXPECT_EQ(app::couponDateText(coupon), app::translate("coupon_used_date", std::nullopt, {{"date", "2025-01-15"}}));

    const auto credit = [](const char *state) {
        app::StoreCredit card;
        card.state = state;
        return card;
    };
    // Of the four cards only the two in state "enable" count; used and expired ones do not.
    EXPECT_EQ(app::redeemableCreditCount({credit("enable"), credit("used"), credit("enable"), credit("expired")}), 2);
    EXPECT_EQ(app::storeCreditStatusLabel(credit("enable")), app::translate("store_credit_unused_label"));
    EXPECT_EQ(app::storeCreditStatusLabel(credit("used")), app::translate("store_credit_used_label"));
}

TEST(CouponTexts, ARouteTabOutsideTheTwoTabsIsClamped)
{
    EXPECT_EQ(app::couponCenterTab(0), 0);
    EXPECT_EQ(app::couponCenterTab(1), 1);
    // The tabs are 0 and 1. A larger index from a route falls to the last tab and a negative one
    // to the first.
    EXPECT_EQ(app::couponCenterTab(7), 1);
    EXPECT_EQ(app::couponCenterTab(-3), 0);
}

// One poster case: the card's code, the user's id and the configured poster link on one side, the
// QR code's content and its caption on the other.
struct PosterLinkRow {
    const char *name;
    const char *code;
    const char *uid;
    // The remote poster link; null: the key is absent.
    const char *posterLinkKey;
    // Without a value the poster must carry no QR code at all, which is not the same as an empty
    // link.
    std::optional<QString> link;
    // True in the rows without a card code, whether or not a poster link is configured.
    bool useAltQrLabel;
};

const char *const kCreditLink = "https://shop.test/gift";
const char *const kPosterLink = "https://shop.test/app";

// A card's QR code redeems it for the user; a poster without a card advertises the app, or shows no code.
const PosterLinkRow kPosterLinks[] = {
    {"codeWithUser", "GC 1&x", "77", kPosterLink, QString("https://shop.test/gift?sc=GC%201%26x&u=77"), false},
    {"codeWithoutUser", "GC1", "", kPosterLink, QString("https://shop.test/gift?sc=GC1"), false},
    {"noCodeWithPosterKey", "", "77", kPosterLink, QString(kPosterLink), true},
    {"noCodeWithoutPosterKey", "", "77", nullptr, std::nullopt, true},
};

// The remote configuration is one instance shared by the whole test process. Its values are saved
// before each case and put back after it, or the links set here would reach later tests.
class PosterLink : public ::testing::TestWithParam<PosterLinkRow> {
protected:
    void SetUp() override { saved = app::RemoteConfig::instance().values(); }
    void TearDown() override { app::RemoteConfig::instance().replace(saved); }
    app::RemoteConfig::Values saved;
};

TEST_P(PosterLink, ChoosesTheLinkAndCaption)
{
    const PosterLinkRow &row = GetParam();
    // The edits start from the saved values, so the keys that this test does not touch keep their
    // values when the set is replaced.
    app::RemoteConfig::Values values = saved;
    values.insert("store_credit_link", QString(kCreditLink));
    if (row.posterLinkKey)
        values.insert("store_credit_poster_link", QString(row.posterLinkKey));
    else
        values.remove("store_credit_poster_link");
    app::RemoteConfig::instance().replace(values);

    app::StoreCreditPosterInputs inputs;
    inputs.code = row.code;
    // The code is percent-encoded: "GC 1&x" becomes GC%201%26x, since a bare & would end the sc
    // parameter early. An empty user id leaves out the u parameter altogether.
    const app::PosterContent poster = app::storeCreditPoster(inputs, row.uid);
    EXPECT_EQ(poster.qrData, row.link);
    EXPECT_EQ(poster.useAltQrLabel, row.useAltQrLabel);
    EXPECT_EQ(poster.kind, "store_credit");
    // An empty code must arrive as no value, not as an empty text.
    EXPECT_EQ(poster.code.has_value(), QString(row.code).size() > 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, PosterLink, ::testing::ValuesIn(kPosterLinks), testsupport::ByName{});

TEST(StoreCreditPoster, AGivenLinkWinsAndOnlyACardOutOfUseShowsItsState)
{
    app::StoreCreditPosterInputs inputs;
    inputs.code = "GC1";
    inputs.link = "https://shop.test/given";
    inputs.cardState = "enable";
    app::PosterContent poster = app::storeCreditPoster(inputs, "77");
    // A link given by the caller is used as it is: neither the code nor the user id is appended.
    EXPECT_EQ(poster.qrData, "https://shop.test/given");
    EXPECT_FALSE(poster.useAltQrLabel);
    EXPECT_FALSE(poster.footer) << "an unused card needs no state";

    inputs.cardState = "used";
    poster = app::storeCreditPoster(inputs, "77");
    ASSERT_TRUE(poster.footer);
    EXPECT_EQ(*poster.footer, app::translate("gift_used_label"));

    // A state without a translation must give no footer; showing the bare key to the user would be
    // the alternative.
    inputs.cardState = "state_no_table_knows";
    EXPECT_FALSE(app::storeCreditPoster(inputs, "77").footer) << "no translation, no label";
}

}  // namespace
}  // namespace mirrow::test
