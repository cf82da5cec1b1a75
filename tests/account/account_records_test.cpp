// The account records read from the service's maps: accesses, coupons, store credits, points history and
// withdrawal options.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "api/access/access_model.h"
#include "api/account/points_actions.h"
#include "api/account/points_records.h"
#include "api/account/vouchers.h"
#include "support/fake_navigation.h"

namespace mirrow::test {
namespace {

// gtest calls this for each row of a table, and the result becomes the last part of the test's
// name: the row "missing" runs as Amounts/CouponAmount.ReadsTheDiscountAsANumber/missing. Row
// names must therefore be unique within their table and stay free of spaces and punctuation. A row
// type needs a `name` member that converts to std::string.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

// Malformed text gives a null document and then an empty object, so a typo in a row's JSON shows
// up as missing fields and not as a parse error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(AccessRecord, ReadsTheFieldsTheListsUse)
{
    // The values come in loose forms: a numeric oid, an upper-case state, numbers as text, and
    // payamount as JSON inside a string. "2.9" must give 2 and "3000.7" must give 3000, so
    // fractions are cut off; rounding would give 3 and 3001.
    const app::Access access = app::accessFromJson(
        json(R"({"oid": 42, "state": "ENABLE", "paytime": "2024-05-01 10:00:00", "link": "2.9",
                 "payamount": "{\"rmb\": \"3000.7\"}"})"));
    EXPECT_EQ(access.orderId(), "42");
    EXPECT_EQ(access.state, "enable");
    ASSERT_TRUE(access.paytime);
    // The text names no zone and is expected to mean UTC. Read as local time, it would miss 10:00
    // UTC on a machine in another zone.
    EXPECT_EQ(access.paytime->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(access.link, 2);
    EXPECT_EQ(access.rmb, 3000);

    // Unreadable or absent fields fall back one by one: the order id to empty text, paytime to no
    // value, and both numbers to 0.
    const app::Access bare = app::accessFromJson(json(R"({"payamount": "not json", "link": "x"})"));
    EXPECT_TRUE(bare.orderId().isEmpty());
    EXPECT_FALSE(bare.paytime);
    EXPECT_EQ(bare.rmb, 0);
    EXPECT_EQ(bare.link, 0);
}

TEST(AccessRecord, ListsPutTheNewestPaymentFirstAndUnpaidOrdersLast)
{
    // Paid and unpaid orders are mixed on purpose. The payments sort as March (c), February (e),
    // January (a). The unpaid b and d must keep their input order, so the sort has to be stable
    // for them.
    QList<app::Access> accesses;
    for (const char *entry : {R"({"oid": "a", "paytime": "2024-01-01 00:00:00"})", R"({"oid": "b"})",
                              R"({"oid": "c", "paytime": "2024-03-01 00:00:00"})", R"({"oid": "d"})",
                              R"({"oid": "e", "paytime": "2024-02-01 00:00:00"})"})
        accesses.append(app::accessFromJson(json(entry)));
    app::sortByPaytime(accesses);
    QStringList order;
    for (const app::Access &access : accesses)
        order.append(access.orderId());
    EXPECT_EQ(order, (QStringList{"c", "e", "a", "b", "d"}));
}

struct AmountRow {
    const char *name;
    const char *coupon;
    double discount;
};

// A discount may arrive as text or as a number. A missing or unreadable one counts as 0.
const AmountRow kAmountRows[] = {
    {"missing", R"({})", 0},
    {"notANumber", R"({"discount_amount": "ten"})", 0},
    {"decimalText", R"({"discount_amount": "12.5"})", 12.5},
    {"number", R"({"discount_amount": 7})", 7},
};

class CouponAmount : public ::testing::TestWithParam<AmountRow> {};

TEST_P(CouponAmount, ReadsTheDiscountAsANumber)
{
    EXPECT_DOUBLE_EQ(app::couponFromJson(json(GetParam().coupon)).discountAmount, GetParam().discount);
}

INSTANTIATE_TEST_SUITE_P(Amounts, CouponAmount, ::testing::ValuesIn(kAmountRows), rowName<AmountRow>);

TEST(CouponRecord, DecodesADescriptionThatIsAJsonObjectText)
{
    // The description arrives as text in all three cases. It becomes an object when the whole text
    // parses as one; plain words and "{broken" stay as they came, so an opening brace alone does
    // not decide it.
    const app::Coupon named = app::couponFromJson(json(R"({"code": "X", "desc": "{\"en\": \"Spring\"}"})"));
    ASSERT_TRUE(named.desc.isObject());
    EXPECT_EQ(named.desc.toObject().value("en").toString(), "Spring");
    EXPECT_EQ(app::couponFromJson(json(R"({"desc": "Spring sale"})")).desc.toString(), "Spring sale");
    EXPECT_EQ(app::couponFromJson(json(R"({"desc": "{broken"})")).desc.toString(), "{broken");
    const app::Coupon times = app::couponFromJson(json(R"({"end_time": "2024-06-01 00:00:00", "currency": "usd"})"));
    ASSERT_TRUE(times.endTime);
    EXPECT_EQ(times.endTime->toUTC().date(), QDate(2024, 6, 1));
    EXPECT_FALSE(times.usedTime);
    EXPECT_EQ(times.currency, "usd");
}

// Runs `body` with the process in another time zone, then restores it.
template <typename Body>
void inTimeZone(const char *zone, Body body)
{
    // Read before the next line overwrites the variable. For an unset variable qgetenv returns an
    // empty array, which the restore below turns back into an unset one.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    // The C library caches the zone, so a change to TZ has to be followed by tzset. The second
    // call below does the same for the restored value; without it later tests in this process
    // could still convert in the borrowed zone.
    tzset();
    body();
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(StoreCreditRecord, MapFormReadsBackToTheSameCardInAnyTimeZone)
{
    // One zone at UTC, one ahead and one behind. A reader or writer that mixed up local time and
    // UTC could pass in the first and would shift the times in the others.
    for (const char *zone : {"UTC", "Asia/Shanghai", "America/Los_Angeles"}) {
        inTimeZone(zone, [&] {
            // The three times are written in three ways: without a zone, with an offset, and with
            // a trailing Z. The card number is a JSON number here and is expected back as text.
            const app::StoreCredit read = app::storeCreditFromJson(json(
                R"({"number": 9001, "plan_name": "{\"en\": \"Month\", \"cn\": \"月\"}", "state": "enable",
                    "issuer": "1001", "redeemer": "", "sender_name": "Ann", "time": "2024-05-01 08:00:00",
                    "redeem_time": "2024-05-02T09:30:00+08:00", "expiration_date": "2025-05-01 00:00:00Z"})"));
            const QJsonObject map = app::storeCreditToJson(read);
            // The Z fixes the written text to UTC, so reading it again does not depend on the zone
            // of the process.
            EXPECT_TRUE(map.value("time").toString().endsWith('Z')) << zone;
            EXPECT_FALSE(map.contains("message")) << "a missing message stays missing";
            const app::StoreCredit again = app::storeCreditFromJson(map);
            EXPECT_EQ(again.number, "9001");
            EXPECT_EQ(again.planName.toObject().value("cn").toString(), "月");
            EXPECT_EQ(again.senderName, "Ann");
            EXPECT_FALSE(again.message);
            // A failed ASSERT returns from this lambda alone, so inTimeZone still restores the
            // zone and the loop goes on. It has to stand before the lines that dereference the
            // three optionals.
            ASSERT_TRUE(again.time && again.redeemTime && again.expirationDate) << zone;
            // Comparing milliseconds since the epoch checks the instant itself, even if the two
            // values are held in different zones.
            EXPECT_EQ(again.time->toMSecsSinceEpoch(), read.time->toMSecsSinceEpoch()) << zone;
            EXPECT_EQ(again.redeemTime->toMSecsSinceEpoch(), read.redeemTime->toMSecsSinceEpoch()) << zone;
            EXPECT_EQ(again.expirationDate->toMSecsSinceEpoch(), read.expirationDate->toMSecsSinceEpoch()) << zone;
            // 09:30 at +08:00 is 01:30 UTC. This pins the real instant; the comparisons above
            // would also pass if both reads were wrong by the same amount.
            EXPECT_EQ(again.redeemTime->toUTC(), QDateTime(QDate(2024, 5, 2), QTime(1, 30), QTimeZone::utc()));
        });
    }
}

// `item` is the input as the service sends it; `activity` and `type` are the values expected after
// normalising.
struct HistoryRow {
    const char *name;
    const char *item;
    const char *activity;
    const char *type;
};

// An activity already in the item wins over the one derived from its type. An unknown type serves
// as its own activity, and an item without a type gets "not_applicable" for both.
const HistoryRow kHistoryRows[] = {
    {"referral", R"({"type": "referral"})", "history_user_signup", "referral"},
    {"redeem", R"({"type": "redeem"})", "history_redeem", "redeem"},
    {"redeemStoreCredit", R"({"type": "redeem_sc"})", "history_redeem", "redeem_sc"},
    {"withdrawal", R"({"type": "redeem_usdt"})", "history_withdraw", "redeem_usdt"},
    {"refereeBuy", R"({"type": "referee_buy"})", "referee_buy_desc", "referee_buy"},
    {"adjustment", R"({"type": "adjustment"})", "point_adjustment_desc", "adjustment"},
    {"spinRedeem", R"({"type": "redeem_lucky_spin"})", "history_lucky_spin_redeem", "redeem_lucky_spin"},
    {"spinReward", R"({"type": "reward_lucky_spin"})", "history_lucky_spin_reward", "reward_lucky_spin"},
    {"unknownType", R"({"type": "bonus"})", "bonus", "bonus"},
    {"serviceActivityStays", R"({"type": "redeem_sc", "activity": "custom"})", "custom", "redeem_sc"},
    {"noType", R"({})", "not_applicable", "not_applicable"},
};

class PointsHistoryType : public ::testing::TestWithParam<HistoryRow> {};

TEST_P(PointsHistoryType, GivesTheActivityThePageShows)
{
    const QJsonObject item = app::normalisePointsHistoryItem(json(GetParam().item));
    EXPECT_EQ(item.value("activity").toString(), GetParam().activity);
    EXPECT_EQ(item.value("type").toString(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Types, PointsHistoryType, ::testing::ValuesIn(kHistoryRows), rowName<HistoryRow>);

TEST(PointsHistory, JsonDescriptionAddsItsNameAndMembers)
{
    // The description is JSON in a string. Its name becomes activityItem, its other member moves
    // up into the item, and the item's own points stay.
    const QJsonObject item = app::normalisePointsHistoryItem(
        json(R"({"type": "redeem", "desc": "{\"name\": {\"cn\": \"月卡\"}, \"plan\": \"vip\"}", "points": 5})"));
    EXPECT_EQ(item.value("activityItem").toString(), "月卡") << "without the current language, the cn entry";
    EXPECT_EQ(item.value("plan").toString(), "vip");
    EXPECT_EQ(item.value("points").toInt(), 5);

    // Text that opens like JSON but does not parse is kept in desc and gives no activityItem,
    // while plain words become the activityItem themselves.
    const QJsonObject broken = app::normalisePointsHistoryItem(json(R"({"desc": "{not json"})"));
    EXPECT_EQ(broken.value("desc").toString(), "{not json");
    EXPECT_FALSE(broken.contains("activityItem"));
    EXPECT_EQ(app::normalisePointsHistoryItem(json(R"({"desc": "Signup bonus"})")).value("activityItem").toString(),
              "Signup bonus");
}

TEST(PointsHistory, DatedItemsComeNewestFirstAndUndatedOnesLast)
{
    // An unreadable date counts as no date. Items 4 (3 May) and 2 (2 May) lead, then 1 and 3
    // follow in their input order.
    QList<QJsonObject> items;
    for (const char *entry : {R"({"id": 1})", R"({"id": 2, "created": "2024-05-02 00:00:00"})",
                              R"({"id": 3, "created": "garbage"})", R"({"id": 4, "created": "2024-05-03 00:00:00"})"})
        items.append(app::normalisePointsHistoryItem(json(entry)));
    app::sortPointsHistory(items);
    QList<int> ids;
    for (const QJsonObject &item : items)
        ids.append(item.value("id").toInt());
    EXPECT_EQ(ids, (QList<int>{4, 2, 1, 3}));
}

struct WithdrawalRow {
    const char *name;
    const char *option;
    qint64 points;
    qint64 amount;
};

// The amount falls back to rmb when it is absent or not a number: "twelve" with rmb 80 gives 80.
// With neither, it is 0, as are missing or unreadable points.
const WithdrawalRow kWithdrawalRows[] = {
    {"amountWins", R"({"points": "100", "amount": "12", "rmb": "80"})", 100, 12},
    {"rmbWithoutAmount", R"({"points": 50, "rmb": "80"})", 50, 80},
    {"badAmountFallsBackToRmb", R"({"amount": "twelve", "rmb": 80})", 0, 80},
    {"neither", R"({"points": "lots"})", 0, 0},
};

class WithdrawalAmount : public ::testing::TestWithParam<WithdrawalRow> {};

TEST_P(WithdrawalAmount, ReadsPointsAndAmountAsIntegers)
{
    const app::WithdrawalOption option = app::withdrawalOptionFromJson(json(GetParam().option));
    EXPECT_EQ(option.points, GetParam().points);
    EXPECT_EQ(option.amount, GetParam().amount);
}

INSTANTIATE_TEST_SUITE_P(Amounts, WithdrawalAmount, ::testing::ValuesIn(kWithdrawalRows), rowName<WithdrawalRow>);

TEST(ReferralLink, AppendsTheEncodedCodeToTheConfiguredLink)
{
    int reads = 0;
    // The fake below captures this by reference, so the reset further down changes what the same
    // navigation answers.
    std::optional<QString> configured = QStringLiteral("https://example.com/r?src=app");
    FakeNavigation navigation;
    navigation.configValue = [&](const QString &key) -> std::optional<QString> {
        ++reads;
        return key == "referral_link" ? configured : std::nullopt;
    };
    // The configured link already has a query, so the code is joined with "&". In the code itself
    // "&" becomes %26 and the space "+"; left raw, "a&b c" would end the value of u after "a".
    EXPECT_EQ(app::buildReferralLink(navigation.navigation(), "a&b c"), "https://example.com/r?src=app&u=a%26b+c");
    EXPECT_EQ(app::buildReferralLink(navigation.navigation(), ""), "");
    EXPECT_EQ(reads, 1) << "an empty code reads no configuration";
    // Without a configured link the result is empty, not a bare query with the code in it.
    configured.reset();
    EXPECT_EQ(app::buildReferralLink(navigation.navigation(), "1001"), "");
}

}  // namespace
}  // namespace mirrow::test
