// Plans and accesses read from the service's maps, written back, and carried between pages.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "api/access/access.h"
#include "core/router/route_extra_codec.h"
#include "store/plan.h"
#include "support/case_names.h"

namespace mirrow::test {
namespace {

// Text that does not parse to a JSON object yields an empty object, so a typo in an entry shows up
// as fields at their defaults, not as a parse error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

struct PlanRow {
    const char *name;
    const char *entry;
    // A numeric id is read as text, so 11 becomes "11". It stays unset when the entry has neither
    // "id" nor "ID".
    std::optional<QString> id;
    qint64 rmb;
    qint64 rmbDisplay;
    qint64 time;
    // The plan's time less the "time_display" of its price map: 43200 - 28800 = 14400 in the first
    // row. Without "time_display" the whole time counts, hence 30 and 100 further down.
    qint64 bonusTime;
    qint64 link;
    // The link count raised to at least one: 3 gives 3, while 0 and -2 both give 1.
    qint64 deviceCount;
    // 100 stands in for a missing weight and for one that is no number, such as "heavy".
    double weight;
    bool popular;
    // The name may be plain text or a JSON map of languages held in a text; here the map gives its
    // "en" entry.
    QString nameText;
};

// QJsonObject does not keep the order in which keys were written, so "after" in the notes below
// means the order in which the parser fills the plan. In the last row id and weight are filled
// before the broken price, while time, link and name are not.
const PlanRow kPlanRows[] = {
    {"priceAsText",
     R"({"id": 11, "price": "{\"rmb\": \"1999\", \"usd\": 299, \"rmb_display\": 2999, \"time_display\": 28800, \"popular\": \"on\"}", "time": 43200, "link": 2, "weight": "5", "name": "Monthly"})",
     "11", 1999, 2999, 43200, 14400, 2, 2, 5.0, true, "Monthly"},
    // Some replies send the price map itself: the fields after it must still be read.
    {"priceAsObject",
     R"({"ID": "7", "price": {"rmb": 500}, "time": "30.9", "link": 3, "name": "{\"en\": \"Week\", \"cn\": \"周\"}"})",
     "7", 500, 0, 30, 30, 3, 3, 100.0, false, "Week"},
    {"idWinsOverID", R"({"id": "a", "ID": "b", "price": "{}", "weight": "heavy"})", "a", 0, 0, 0, 0, 0, 1, 100.0, false, ""},
    // No "link" reads as 0 but covers one device: nothing divides a price by zero.
    {"noLink", R"({"price": "{\"rmb\": 999}", "time": 100})", std::nullopt, 999, 0, 100, 100, 0, 1, 100.0, false, ""},
    {"negativeLink", R"({"price": "{\"rmb\": 999}", "link": -2})", std::nullopt, 999, 0, 0, 0, -2, 1, 100.0, false, ""},
    // A price that is no map stops the fill: later fields keep their defaults.
    {"brokenPrice", R"({"id": 3, "weight": 2, "price": "not json", "time": 43200, "link": 2, "name": "X"})", "3", 0, 0, 0, 0,
     0, 1, 2.0, false, ""},
};

// Both parameterised tests below run on every row, so six rows make twelve cases and a new row
// must hold for the round trip too.
class PlanRecord : public ::testing::TestWithParam<PlanRow> {};

TEST_P(PlanRecord, ReadsTheServiceEntry)
{
    const PlanRow &row = GetParam();
    const app::Plan plan = app::planFromJson(json(row.entry));
    EXPECT_EQ(plan.id, row.id);
    EXPECT_EQ(plan.rmb, row.rmb);
    EXPECT_EQ(plan.rmb_display, row.rmbDisplay);
    EXPECT_EQ(plan.time, row.time);
    EXPECT_EQ(plan.bonusTime, row.bonusTime);
    EXPECT_EQ(plan.link, row.link);
    EXPECT_EQ(plan.deviceCount(), row.deviceCount);
    EXPECT_DOUBLE_EQ(plan.weight, row.weight);
    EXPECT_EQ(plan.popular, row.popular);
    EXPECT_EQ(plan.nameText(), row.nameText);
}

TEST_P(PlanRecord, SurvivesItsMapForm)
{
    // The second parse is compared with the first, not with the row, so this holds for broken
    // entries as well.
    const app::Plan plan = app::planFromJson(json(GetParam().entry));
    const app::Plan back = app::planFromJson(app::planToJson(plan));
    EXPECT_EQ(back.id, plan.id);
    // An entry may leave the plan without a price; the amounts below are compared either way.
    if (plan.price) {
        EXPECT_EQ(back.price, plan.price);
    }
    EXPECT_EQ(back.rmb, plan.rmb);
    EXPECT_EQ(back.link, plan.link);
    EXPECT_EQ(back.name, plan.name);
    EXPECT_EQ(back.type, plan.type);
}

INSTANTIATE_TEST_SUITE_P(Entries, PlanRecord, ::testing::ValuesIn(kPlanRows), testsupport::ByName{});

TEST(PlanRecordForm, KeepsTheKindAndLeavesStoreProductsOut)
{
    // The description does carry a product list, so the empty storeProductIds below shows that the
    // list was ignored rather than missing from the input.
    const app::Plan plan = app::planFromJson(
        json(R"({"id": 5, "type": "vip", "method": "point", "price": "{}", "desc": "{\"com.quenlark.macos\": [\"p1\"]}"})"));
    const QJsonObject map = app::planToJson(plan);
    EXPECT_EQ(map.value("type"), "vip");
    EXPECT_FALSE(map.contains("storeProductIds"));
    EXPECT_TRUE(plan.storeProductIds.isEmpty()) << "this is no platform-store build";
    EXPECT_TRUE(app::planTextForm(plan).startsWith("Plan {"));
    EXPECT_EQ(app::planStyleText(app::PlanStyle::veskStyle), "PlanStyle.veskStyle");
}

TEST(AccessRecordFields, ReadsEveryFieldAndCountsDownFromItsEnd)
{
    // The ISO text written below has whole seconds, so up to one second is lost here. That loss
    // and the running time of the test are why the checks on remaining seconds allow a difference
    // of 2.
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(3600);
    const app::Access access = app::accessFromJson(QJsonObject{
        {"app", "mirrow"}, {"oid", 77}, {"pid", "p9"}, {"name", R"({"en": "Year", "cn": "年"})"}, {"type", "vip"},
        {"state", "PAYING"}, {"payno", "N-1"}, {"paytime", "2024-05-01 10:00:00"}, {"payamount", R"({"rmb": 4999})"},
        {"time", 525600}, {"end", end.toString(Qt::ISODate)}, {"flow", -1}, {"link", "2"}});
    EXPECT_EQ(access.app, "mirrow");
    // Numbers and texts are interchangeable in the service's reply: oid 77 becomes "77" and link
    // "2" becomes 2. The state is also lowered in case, from "PAYING" to "paying".
    EXPECT_EQ(access.oid, "77");
    EXPECT_EQ(access.pid, "p9");
    EXPECT_EQ(access.nameText(), "Year");
    EXPECT_EQ(access.type, "vip");
    EXPECT_EQ(access.state, "paying");
    EXPECT_EQ(access.payno, "N-1");
    EXPECT_EQ(access.rmb, 4999);
    EXPECT_EQ(access.time, 525600);
    EXPECT_EQ(access.flow, -1);
    EXPECT_EQ(access.link, 2);
    // Asked later, the same record counts fewer seconds: nothing is frozen at parse time.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_NEAR(double(access.remainingSeconds(now)), 3600.0, 2.0);
    // 600 of the 3600 seconds have passed, so 3000 remain. At 7200 the end lies 3600 seconds back
    // and the result stops at 0 instead of turning negative; a record without an end gives 0 too.
    EXPECT_NEAR(double(access.remainingSeconds(now.addSecs(600))), 3000.0, 2.0);
    EXPECT_EQ(access.remainingSeconds(now.addSecs(7200)), 0);
    EXPECT_EQ(app::accessFromJson(QJsonObject{{"oid", "x"}}).remainingSeconds(), 0);
}

TEST(AccessRecordFields, ComesBackFromItsMapFormAndAsARouteExtra)
{
    const app::Access access = app::accessFromJson(QJsonObject{
        {"oid", "O-3"}, {"state", "enable"}, {"paytime", "2024-05-01 10:00:00Z"}, {"end", "2030-01-01T00:00:00+08:00"},
        {"payamount", R"({"rmb": 1234, "usd": 199})"}, {"time", 60}, {"flow", 1024}, {"link", 3}});
    const app::Access back = app::accessFromJson(app::accessToJson(access));
    EXPECT_EQ(back.oid, access.oid);
    EXPECT_EQ(back.state, access.state);
    EXPECT_EQ(back.paytime, access.paytime);
    EXPECT_EQ(back.end, access.end);
    EXPECT_EQ(back.payamount, access.payamount);
    // The amount is derived again from the payamount map, so that map has to survive the trip for
    // this number to come back.
    EXPECT_EQ(back.rmb, 1234);
    EXPECT_EQ(back.time, 60);
    EXPECT_EQ(back.flow, 1024);
    EXPECT_EQ(back.link, 3);
    EXPECT_TRUE(app::accessTextForm(access).startsWith("Order {"));

    // The registry outlives this test, so the entry is taken out again at the end.
    app::registerAccessRouteRecord();
    const QVariant plain = app::encodeRouteExtra(QVariantMap{{"currentOrder", QVariant::fromValue(access)}});
    // Encoding reaches into the outer map and replaces the record by a plain map that carries its
    // type name under "__type".
    EXPECT_EQ(plain.toMap().value("currentOrder").toMap().value("__type"), "Access");
    const QVariant decoded = app::decodeRouteExtra(plain).toMap().value("currentOrder");
    // Without this check a failed conversion would give a default Access, and the lines below
    // would report wrong fields instead of the real cause.
    ASSERT_TRUE(decoded.canConvert<app::Access>());
    EXPECT_EQ(decoded.value<app::Access>().oid, "O-3");
    EXPECT_EQ(decoded.value<app::Access>().end, access.end);
    app::unregisterRouteRecord("Access");
}

TEST(AccessRecordFields, ABadAmountLeavesTheRestRead)
{
    // "[1]" is valid JSON but no map, so the amount is dropped. Unlike a broken plan price, this
    // does not stop the fill: link is still read.
    const app::Access access = app::accessFromJson(QJsonObject{{"oid", "O"}, {"payamount", "[1]"}, {"link", 2}});
    EXPECT_FALSE(access.payamount);
    EXPECT_EQ(access.rmb, 0);
    EXPECT_EQ(access.link, 2);
    EXPECT_FALSE(access.state);
}

}  // namespace
}  // namespace mirrow::test
