// The store's price texts: amounts with their currency, discount tenths and price maps.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "store/plan.h"
#include "store/prices.h"
#include "support/case_names.h"

namespace mirrow::test {
namespace {

// The amount is in whole currency units, so 12.5 is twelve and a half, unlike the hundredths in
// MinorPriceRow.
struct PriceTextRow {
    const char *name;
    double amount;
    const char *currency;
    // Without a value the text has at most two decimals and drops trailing zeros. A given number
    // is kept exactly, so 12 at 2 reads ¥12.00.
    std::optional<int> decimals;
    const char *text;
};

// 1.125 and 9.5 have exact binary forms, so those rows test true ties and not amounts that a
// double stores slightly off.
const PriceTextRow kPriceTexts[] = {
    {"fraction", 12.5, "rmb", std::nullopt, "¥12.5"},
    {"wholeCny", 12, "CNY", std::nullopt, "¥12"},
    {"twoDecimals", 12, "rmb", 2, "¥12.00"},
    {"noDecimals", 10, "rmb", 0, "¥10"},
    {"groupedDollars", 1234.567, "USD", std::nullopt, "$1,234.57"},
    {"halfAwayFromZero", 1.125, "rmb", std::nullopt, "¥1.13"},
    {"codeWithoutSymbol", 19.9, "USDT", std::nullopt, "USDT19.9"},
    {"lowerCaseUnknownCode", 3, "abc", std::nullopt, "ABC3"},
    {"negative", -5, "rmb", std::nullopt, "-¥5"},
    {"aMillion", 1000000, "rmb", std::nullopt, "¥1,000,000"},
    {"fourNinetyNine", 4.99, "usd", std::nullopt, "$4.99"},
    {"nineFiftyWholeRoundsUp", 9.5, "rmb", 0, "¥10"},
};

class PriceText : public ::testing::TestWithParam<PriceTextRow> {};

// The expected texts are UTF-8 bytes because of the ¥ sign, so they are decoded before the
// comparison.
TEST_P(PriceText, ReadsAsTheStoreShowsIt)
{
    const PriceTextRow &row = GetParam();
    EXPECT_EQ(app::formatPrice(row.amount, row.currency, row.decimals), QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(Amounts, PriceText, ::testing::ValuesIn(kPriceTexts), testsupport::ByName{});

struct MinorPriceRow {
    const char *name;
    // Hundredths of the currency unit: 499 is ¥4.99.
    qint64 minor;
    std::optional<int> decimals;
    const char *text;
};

// Ties round away from zero on both sides, 950 to ¥10 and -950 to -¥10. More than two decimals
// pads with zeros, so 5 at 3 decimals is ¥0.050.
const MinorPriceRow kMinorPrices[] = {
    {"fourNinetyNine", 499, std::nullopt, "¥4.99"},
    {"trailingZeroDropped", 1250, std::nullopt, "¥12.5"},
    {"whole", 2000, std::nullopt, "¥20"},
    {"halfUpAtNoDecimals", 950, 0, "¥10"},
    {"belowHalfDown", 949, 0, "¥9"},
    {"negativeHalfAwayFromZero", -950, 0, "-¥10"},
    {"oneDecimal", 1255, 1, "¥12.6"},
    {"padded", 5, 3, "¥0.050"},
    {"grouped", 123456789, std::nullopt, "¥1,234,567.89"},
};

class MinorPriceText : public ::testing::TestWithParam<MinorPriceRow> {};

TEST_P(MinorPriceText, IsExactInMinorUnits)
{
    const MinorPriceRow &row = GetParam();
    EXPECT_EQ(app::formatMinorPrice(row.minor, "rmb", row.decimals), QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(Amounts, MinorPriceText, ::testing::ValuesIn(kMinorPrices), testsupport::ByName{});

TEST(DiscountLabel, TellsTheTenthsThatRemain)
{
    // The label is (100 - percent) / 10, with a decimal only where needed: 15 percent off leaves
    // 8.5 tenths, and no discount leaves 10.
    const std::pair<int, const char *> rows[] = {{20, "8"}, {15, "8.5"}, {0, "10"}, {100, "0"}, {5, "9.5"}};
    for (const auto &[percent, text] : rows)
        EXPECT_EQ(app::discountLabel(percent), text) << percent;
}

TEST(PlanPriceIn, ReadsTheMapByCurrency)
{
    // Amounts may come as numbers or numeric strings. The keys usd and USD hold different amounts
    // to show that case counts.
    const QJsonObject prices{{"rmb", "1999"}, {"usd", 299}, {"USD", 301}, {"bad", "x"}, {"none", QJsonValue()}};
    struct Row {
        const char *currency;
        std::optional<qint64> minor;
    };
    // CNY in either case is read from the rmb key, but RMB finds nothing because other codes are
    // looked up exactly as given. Text that is no number, null and a missing key all give nullopt.
    const Row rows[] = {{"rmb", 1999}, {"CNY", 1999}, {"cny", 1999}, {"RMB", std::nullopt}, {"usd", 299},
                        {"USD", 301},  {"bad", std::nullopt}, {"none", std::nullopt}, {"eur", std::nullopt}};
    for (const Row &row : rows)
        EXPECT_EQ(app::planPriceIn(prices, row.currency), row.minor) << row.currency;
    EXPECT_EQ(app::planPriceIn(QJsonValue("not a map")), std::nullopt);
}

TEST(PlanPriceText, UsesTheStorePriceOnlyWhenAskedAndPresent)
{
    app::Plan plan = app::planFromJson(QJsonObject{{"price", R"({"rmb": 1999})"}});
    EXPECT_EQ(app::planPrice(plan), 1999);
    EXPECT_EQ(app::formatPlanPrice(plan), "¥19.99");
    // The third argument replaces the plan's own amount, in hundredths as well: 2000 reads ¥20.
    EXPECT_EQ(app::formatPlanPrice(plan, false, 2000), "¥20");
    EXPECT_EQ(app::formatPlanPrice(plan, true), "¥19.99") << "no store product";
    plan.storeProduct = app::StoreProduct{.id = "p", .priceText = ""};
    EXPECT_EQ(app::formatPlanPrice(plan, true), "¥19.99") << "a product without a price text";
    plan.storeProduct->priceText = "US$2.99";
    EXPECT_EQ(app::formatPlanPrice(plan, true), "US$2.99");
    // A plan without an rmb entry has the price 0 and not an empty value, so callers cannot tell
    // it from a free plan by this number.
    EXPECT_EQ(app::planPrice(app::planFromJson(QJsonObject{{"price", R"({"usd": 1})"}})), 0);
}

}  // namespace
}  // namespace mirrow::test
