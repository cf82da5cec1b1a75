/*
 * Checks how a location and an extra become the parameters of a page, by passing
 * app::RouteState::forLocation to app::routePageParameters. A table covers the values that can be
 * written as plain data, and the tests after it cover payment maps, records and callbacks. An
 * extra that is a map is the source of the values; otherwise the query is, though some parameters
 * are never accepted from a query. Records need test::registerTestRecords() to have run before
 * they are read or built from texts.
 */
#include <gtest/gtest.h>

#include "core/router/route_args.h"
#include "core/router/route_callbacks.h"
#include "routing_fakes.h"
#include "support/case_names.h"

using namespace mirrow;

namespace {

// One row of the table. A row lists just the parameters it is about, so others that the page may
// return are not compared.
struct ArgsCase {
    const char *label;
    const char *name;
    const char *location;  // its query is the source when the extra is not a map
    QVariant extra;
    QVariantMap expected;  // an invalid value means the parameter is none
};

// GoogleTest finds this overload by the type's namespace and prints the label for a failing row;
// without it the struct would be shown as raw bytes.
void PrintTo(const ArgsCase &c, std::ostream *out) { *out << c.label; }

// An invalid variant with two uses: as extra it means that no map was passed, and as an expected
// value it means that the parameter must be none.
const QVariant kNone;

class RouteArgsTest : public ::testing::TestWithParam<ArgsCase> {
protected:
    void SetUp() override { test::registerTestRecords(); }
};

TEST_P(RouteArgsTest, ReadsEachParameterByItsRule)
{
    const ArgsCase &c = GetParam();
    const app::RouteState state = app::RouteState::forLocation(QString::fromUtf8(c.location), c.extra);
    const QVariantMap parameters = app::routePageParameters(QString::fromLatin1(c.name), state);
    for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
        // Presence is checked apart from the value because QVariantMap::value() also gives an
        // invalid variant for a missing key. A parameter that is none must still be listed by the
        // page.
        ASSERT_TRUE(parameters.contains(it.key())) << it.key().toStdString();
        const QVariant actual = parameters.value(it.key());
        if (!it.value().isValid())
            EXPECT_FALSE(actual.isValid()) << it.key().toStdString() << " = " << actual.toString().toStdString();
        else
            EXPECT_EQ(actual, it.value()) << it.key().toStdString() << " = " << actual.toString().toStdString();
    }
}

// Gives a braced list a definite type, so that it can stand where a QVariant is expected and be
// nested in other maps.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) { return QVariantMap(entries); }

// Rows for one page differ in a single rule. For store, "3" gives 3 but "3.5" gives none, and an
// extra holding just initialized still hides type=vip in the query. For nodes, vip opens tab 2,
// regular tab 1 and anything else tab 0. couponCenter turns tab=x into 0, while redeem stays at 1
// even for tab=3. The register code "12+34-56" keeps its digits as "123456". Login credentials and
// payment results count from the extra alone, so the same names in a query give none.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteArgsTest,
    ::testing::Values(
        ArgsCase{"store from an extra map", "store", "/store", map({{"type", "vip"}, {"devices", "3"}}),
                 map({{"type", "vip"}, {"devices", 3LL}, {"coupon", kNone}, {"showIAP", kNone}})},
        ArgsCase{"store from the query", "store", "/store?type=vip&devices=3&showIAP=ON", kNone,
                 map({{"type", "vip"}, {"devices", 3LL}, {"showIAP", true}})},
        ArgsCase{"an extra map hides the query", "store", "/store?type=vip", map({{"initialized", true}}),
                 map({{"type", kNone}})},
        ArgsCase{"store devices that are no number", "store", "/store?devices=3.5", kNone, map({{"devices", kNone}})},
        ArgsCase{"login takes nothing from the query", "login", "/login?prev=menu&name=a%20b&password=x", kNone,
                 map({{"prev", "login"}, {"name", kNone}, {"password", kNone}})},
        ArgsCase{"login credentials from the app's extra", "login", "/login?name=other&password=other",
                 map({{"name", "ann"}, {"password", "pw"}}), map({{"name", "ann"}, {"password", "pw"}})},
        ArgsCase{"login prev from the extra", "login", "/login", map({{"prev", "menu"}}), map({{"prev", "menu"}})},
        ArgsCase{"register keeps only the digits of the code", "register", "/register?code=12+34-56&type=other&accType=fax",
                 kNone,
                 map({{"code", "123456"}, {"type", "register"}, {"accType", kNone}, {"name", ""}, {"username", ""},
                      {"prev", "register"}, {"sub", kNone}, {"referral", kNone}})},
        ArgsCase{"register with a known account type and the sub flag", "register", "/register?accType=email&sub=1",
                 kNone, map({{"accType", "email"}, {"sub", true}})},
        ArgsCase{"code for a password set", "code", "/code?type=pass_set", kNone,
                 map({{"type", "pass_set"}, {"name", ""}, {"prev", "code"}, {"phone", kNone}})},
        ArgsCase{"nodes tab by type", "nodes", "/nodes?type=vip", kNone, map({{"type", "vip"}, {"initialTab", 2}})},
        ArgsCase{"nodes tab for regular", "nodes", "/nodes?type=regular", kNone, map({{"initialTab", 1}})},
        ArgsCase{"nodes tab otherwise", "nodes", "/nodes", kNone, map({{"type", kNone}, {"initialTab", 0}})},
        ArgsCase{"coupon center with a bad tab", "couponCenter", "/couponCenter?tab=x&code=C", kNone,
                 map({{"tab", 0LL}, {"code", "C"}})},
        ArgsCase{"coupon center tab", "couponCenter", "/couponCenter?tab=2", kNone, map({{"tab", 2LL}})},
        ArgsCase{"redeem always opens tab 1", "redeem", "/redeem?tab=3", kNone, map({{"tab", 1}, {"code", kNone}})},
        ArgsCase{"plan upgrade keeps an integer", "planUpgrade", "/planUpgrade", map({{"devices", 4}}),
                 map({{"devices", 4}, {"pid", kNone}})},
        ArgsCase{"plan upgrade parses a text", "planUpgrade", "/planUpgrade?devices=5&pid=p1", kNone,
                 map({{"devices", 5LL}, {"pid", "p1"}})},
        ArgsCase{"plan upgrade refuses a fraction", "planUpgrade", "/planUpgrade", map({{"devices", 2.5}}),
                 map({{"devices", kNone}})},
        ArgsCase{"payment status link else url", "paymentStatus", "/paymentStatus?url=https://pay.test/q", kNone,
                 map({{"link", "https://pay.test/q"}, {"success", kNone}, {"status", kNone}})},
        ArgsCase{"payment status flag from the app", "paymentStatus", "/paymentStatus",
                 map({{"url", "https://pay.test/q"}, {"success", 0}}),
                 map({{"link", "https://pay.test/q"}, {"success", false}})},
        ArgsCase{"a location never declares a payment made", "paymentStatus",
                 "/paymentStatus?status=success&success=1", kNone, map({{"success", kNone}, {"status", kNone}})},
        ArgsCase{"the app's own result", "paymentStatus", "/paymentStatus", map({{"status", "success"}}),
                 map({{"status", "success"}})},
        ArgsCase{"faq contain is false when absent", "faq", "/faq?title=Fees", kNone,
                 map({{"title", "Fees"}, {"contain", false}})},
        ArgsCase{"web page start address defaults to empty", "webPage", "/webPage", kNone, map({{"initUrl", ""}})},
        ArgsCase{"agent page takes only a text callback", "agentPage", "/agentPage", map({{"onBack", "x"}}),
                 map({{"onBack", kNone}})},
        ArgsCase{"unbind takes only a list of maps", "unbind", "/unbind",
                 map({{"tokens", QVariantList{map({{"id", 1}}), "x"}}}), map({{"tokens", kNone}, {"login", kNone}})},
        ArgsCase{"about resolves its alias logo", "about", "/about", kNone,
                 map({{"logoTemplate", "assets/images/alias/{{source}}/logo{{lang}}.png"}})},
        ArgsCase{"a page without parameters", "menu", "/menu?x=1", kNone, QVariantMap()}), testsupport::namedBy(&ArgsCase::label));

TEST(RouteArgsObjects, PaymentMapTakesTheGivenParametersOverItsOwnEntries)
{
    // oid appears twice: "A" inside payment and "B" beside it. The outer one wins, while qr has no
    // rival and is kept. The mode QRCODE becomes the flag qrcode.
    const QVariantMap extra{{"payment", QVariantMap{{"oid", "A"}, {"qr", "data"}}}, {"oid", "B"}, {"mode", "QRCODE"}};
    const auto parameters = app::routePageParameters("paymentPending", app::RouteState::forLocation("/paymentPending", extra));
    EXPECT_EQ(parameters.value("payment"), QVariant(QVariantMap{{"oid", "B"}, {"qr", "data"}}));
    EXPECT_EQ(parameters.value("qrcode"), true);
    EXPECT_FALSE(parameters.value("currentOrder").isValid());

    // From a location only the order to follow is taken: its address, amount and QR code would be the
    // link writer's.
    const auto flat = app::routePageParameters(
        "paymentPending",
        app::RouteState::forLocation("/paymentPending?oid=C&url=https://pay.test/x&amount=5&mode=qrcode&fromOid=F",
                                     QVariant()));
    // The query has no payment map, so one is built from its single entries: oid=C goes in, while
    // url and amount are left without a value.
    const QVariantMap payment = flat.value("payment").toMap();
    EXPECT_EQ(payment.value("oid"), "C");
    EXPECT_FALSE(payment.value("payurl").isValid());
    EXPECT_FALSE(payment.value("amount").isValid());
    // method has to be a key of the map even though it has no value, so contains() and isValid()
    // are asked separately.
    EXPECT_TRUE(payment.contains("method"));
    EXPECT_FALSE(payment.value("method").isValid());
    // mode=qrcode in the query leaves the flag false, whereas the mode given in the extra above
    // turned it on.
    EXPECT_EQ(flat.value("qrcode"), false);
    EXPECT_FALSE(flat.value("fromOid").isValid());
}

TEST(RouteArgsObjects, RecordsAndCallbacksPassOnlyAsTheirOwnTypes)
{
    test::registerTestRecords();
    const QVariant order = QVariant::fromValue(test::TestAccess{"O1", "enable"});
    // currentOrder holds a TestAccess and comes through whole. upgradeOrder holds the text "O2",
    // which is not the record type, and gives none instead of being converted.
    const auto pending = app::routePageParameters(
        "paymentPending", app::RouteState::forLocation("/paymentPending", QVariantMap{{"currentOrder", order},
                                                                                       {"upgradeOrder", "O2"}}));
    EXPECT_EQ(pending.value("currentOrder").value<test::TestAccess>().oid, "O1");
    EXPECT_FALSE(pending.value("upgradeOrder").isValid());

    const QVariant phone = QVariant::fromValue(test::TestPhone{"1", "+1", "US"});
    EXPECT_EQ(app::routePageParameters("code", app::RouteState::forLocation("/code", QVariantMap{{"phone", phone}}))
                  .value("phone")
                  .value<test::TestPhone>()
                  .number,
              "1");
    // A query can't carry a record, so phone, dialCode and isoCode are joined into one. The plus
    // sign is written as %2B and arrives in the record as "+1".
    const auto fromTexts = app::routePageParameters(
        "register", app::RouteState::forLocation("/register?phone=5550100&dialCode=%2B1&isoCode=US", QVariant()));
    EXPECT_EQ(fromTexts.value("phone").value<test::TestPhone>().dialCode, "+1");

    // With custom=true, code and amount the query yields a card record, and card_no stays a
    // parameter of its own. The next check has the code alone and gets no card.
    const auto card = app::routePageParameters(
        "giftCode", app::RouteState::forLocation("/giftCode?custom=true&code=G7&amount=20&card_no=9", QVariant()));
    EXPECT_EQ(card.value("card").value<test::TestCredit>().code, "G7");
    EXPECT_EQ(card.value("card_no"), "9");
    EXPECT_FALSE(app::routePageParameters("giftCode", app::RouteState::forLocation("/giftCode?code=G7", QVariant()))
                     .value("card")
                     .isValid());
    // A poster's QR link is taken from the app's own navigation only, never from a location's query.
    EXPECT_FALSE(app::routePageParameters(
                     "giftCode", app::RouteState::forLocation("/giftCode?card_no=9&gift_link=https://x.test/p", QVariant()))
                     .value("gift_link")
                     .isValid());
    // The same parameter passes once it comes in the extra map, so it is the source that decides
    // and not the address.
    EXPECT_EQ(app::routePageParameters("giftCode", app::RouteState::forLocation(
                                                       "/giftCode", QVariantMap{{"gift_link", "https://shop.test/g"}}))
                  .value("gift_link"),
              "https://shop.test/g");

    // A real TextCallback is accepted where the table's plain text "x" was refused. Its presence
    // is all that is checked, and it is never called.
    const QVariant onBack = QVariant::fromValue(app::TextCallback{[](const QString &) {}});
    EXPECT_TRUE(app::routePageParameters("agentPage", app::RouteState::forLocation("/agentPage", QVariantMap{{"onBack", onBack}}))
                    .value("onBack")
                    .isValid());
    // Every element here is a map, so the list passes unchanged. In the table one text beside a
    // map was enough to refuse the whole list.
    const QVariantList tokens{QVariantMap{{"id", 1}}};
    EXPECT_EQ(app::routePageParameters("unbind", app::RouteState::forLocation("/unbind", QVariantMap{{"tokens", tokens}}))
                  .value("tokens"),
              QVariant(tokens));
}

}  // namespace
