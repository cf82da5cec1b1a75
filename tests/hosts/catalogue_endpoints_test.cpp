/*
 * Exercises the client calls for payments, receipts, coupons, plans, nodes, regions, ISP lookup,
 * upgrades and host reports against a fake HTTP host. Each test plants an answer or a failure for
 * a path, runs the coroutine to its end with runTask, and then checks the returned JSON, the
 * exception type and text, or the request that the fake recorded. The API version decides which
 * path some calls take, so tests that need the legacy behaviour switch it before they send
 * anything. Two parameterised tables hold the mappings that vary by input: refusal reasons to
 * message texts, and country switches to the country code sent.
 */
#include <QJsonArray>

#include "api/api_exception.h"
#include "api/endpoints/catalogue_endpoints.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_report.h"
#include "core/i18n/locale_model.h"
#include "hosts_fixture.h"

namespace mirrow::test {
namespace {

using app::ApiClient;
using app::FieldMap;
using app::HostRegistry;
using namespace std::chrono_literals;

// Starts with the fake host as the confirmed base, so requests go straight to it and no host
// discovery is needed. Tests then change the planted answers, the API version or the confirmed
// flag as they need.
class CatalogueTest : public HostsTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because the steps after it use the shared
        // registry.
        HostsTest::SetUp();
        auto &hosts = HostRegistry::instance();
        hosts.addKnownHost(host.url());
        hosts.setBaseUrl(host.url());
        // Confirmation matters beyond routing: while it is false, node and region calls may answer
        // a failure from a stored copy, which would hide the exceptions other tests expect.
        hosts.setHostConfirmed(true);
    }

    // The API mode is derived from the version and held by the registry, so it has to be
    // recomputed after the change; setting the version alone would leave the calls on the earlier
    // mode.
    void useApiVersion(const QString &version)
    {
        app::RemoteConfig::instance().setApiVersion(version);
        HostRegistry::instance().recomputeApiMode();
    }

    // Plants the answer for one path, replacing an earlier one. The map belongs to state shared
    // with the fake host, hence the lock around the write.
    void answer(const std::string &path, fake::CatalogueAnswer value)
    {
        std::lock_guard lock(host.catalogueState->mutex);
        host.catalogueState->answers[path] = std::move(value);
    }

    // Makes the path fail at the HTTP level. This differs from a refusal planted with answer():
    // the failures here surface as ApiException, refusals as MessageException.
    void failWithStatus(const std::string &path, int status = 500)
    {
        fake::HttpScenario scenario;
        scenario.errorStatus = status;
        scenario.errorBody = R"({"message":"down"})";
        host.service.setScenario(path, scenario);
    }

    // Gives a copy of the newest recorded request. With nothing recorded it gives a default call,
    // so a check fails on its values instead of reading the back of an empty list.
    fake::FakeCall lastCall() const
    {
        const auto calls = host.service.calls();
        return calls.empty() ? fake::FakeCall{} : calls.back();
    }

    // Belongs to the fixture object, which googletest creates anew for each test, so planted
    // answers and recorded calls don't carry over.
    FakeHost host;
};

using Call = QCoro::Task<> (*)(ApiClient &);

// For the coupon checks whose reply names no amount.
QString plainAmount(double amount, const QString &currency) { return QString::number(amount) + QLatin1Char(' ') + currency; }

// One row of the refusal table: under the given API version, the call must fail with the expected
// text when the path refuses with the reason.
struct RefusalCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char *name;
    const char *apiVersion;
    std::string path;  // the current path whose answer refuses
    // An absent reason is planted as an empty refusal text, so the two can't be told apart in this
    // table.
    std::optional<std::string> reason;
    Call call;
    // A function and not a finished string, because the table is built before any fixture is set
    // up; the translation is looked up while the test runs.
    std::function<QString()> expected;
};

// Expects the translation of a key. The lambda keeps just the pointer, so the text must outlive
// it, as a string literal does.
std::function<QString()> key(const char *translationKey)
{
    return [translationKey] { return app::translate(QString::fromLatin1(translationKey)); };
}
// Expects the host's own words, untranslated.
std::function<QString()> asSent(const char *text)
{
    return [text] { return QString::fromLatin1(text); };
}

// This and the wrappers after it give differently shaped calls the one signature that the table
// stores. They drop the reply, since a refusal case looks at nothing but the exception.
QCoro::Task<> pay(ApiClient &c)
{
    const QString token = "t", method = "card";
    co_await app::createPayment(c, token, method, FieldMap());
}
// The version picks the path for this one: the table expects /api/v3/pay under version 3 and
// /light/spy/pay/v2 under version 1.
QCoro::Task<> payLegacy(ApiClient &c)
{
    const QString token = "t", method = "card";
    co_await app::requestLegacyPayment(c, token, method, FieldMap());
}
QCoro::Task<> iap(ApiClient &c)
{
    const QString token = "t", method = "apple";
    co_await app::verifyInAppPurchase(c, token, method, FieldMap());
}
// The payload names no currency, and the planted refusal carries no amounts, so a minimum-amount
// refusal ends with an empty amount here.
QCoro::Task<> coupons(ApiClient &c)
{
    const QString token = "t";
    FieldMap payload{{"coupons", "X1"}};
    co_await app::validateCoupons(c, token, payload, plainAmount);
}
QCoro::Task<> plans(ApiClient &c)
{
    const QString kind = "buy", token = "t";
    co_await app::fetchPlans(c, kind, token);
}
QCoro::Task<> isp(ApiClient &c)
{
    const QString ip = "198.51.100.4";
    co_await app::lookupIsp(c, ip);
}
// The absent second argument is the optional timeout; another test passes 5s in its place.
QCoro::Task<> nodes(ApiClient &c)
{
    const QString token = "t", type = "vip";
    co_await app::fetchNodes(c, std::nullopt, token, type);
}
QCoro::Task<> discount(ApiClient &c)
{
    const QString order = "o-1", token = "t";
    co_await app::fetchUpgradeDiscount(c, order, 2, std::nullopt, token);
}
QCoro::Task<> cancel(ApiClient &c)
{
    const QString order = "o-1", token = "t";
    co_await app::cancelUpgrade(c, order, token);
}

class RefusalTest : public CatalogueTest, public ::testing::WithParamInterface<RefusalCase> {};

// Plants the refusal, runs the call and compares the text. The version is set before the call
// because it selects both the path and, for payments, the mapping of reasons.
TEST_P(RefusalTest, ARefusalFailsWithItsMappedText)
{
    const RefusalCase &c = GetParam();
    useApiVersion(QString::fromLatin1(c.apiVersion));
    fake::CatalogueAnswer refusal;
    refusal.refusal = c.reason.value_or("");
    answer(c.path, refusal);
    try {
        runTask(c.call(*client));
        // Reached when the call returns normally. An exception of another type isn't caught here
        // and fails the test through googletest.
        FAIL() << "no failure";
    } catch (const app::MessageException &e) {
        // The expected text is wrapped in an optional so that a missing text doesn't pass for an
        // empty one.
        EXPECT_EQ(e.text(), std::optional<QString>(c.expected()));
    }
}

// The rows pin how reasons are matched. Matching is case-sensitive: "system busy" on the current
// pay path gives payment_gateway_busy, "System busy" gives error_500. The fallback for an unknown
// reason differs by call: current payments use error_500, coupons use invalid_coupon, and the
// legacy payment and receipt calls keep the host's text. "invalid amount" shows the split between
// versions: it is translated for version 3 and kept as sent for version 1, though both rows make
// the same call.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"payBusy", "3", "/api/v3/pay", "system busy", pay, key("payment_gateway_busy")},
        RefusalCase{"payGateway", "3", "/api/v3/pay", "not connect redis", pay, key("payment_gateway_error")},
        RefusalCase{"payDuplicateCoupon", "3", "/api/v3/pay", "found duplicate coupon", pay, key("duplicate_coupon")},
        RefusalCase{"payTooMany", "3", "/api/v3/pay", "too many payments", pay, key("payment_exceed_limit_msg")},
        RefusalCase{"payUnknown", "3", "/api/v3/pay", "card declined", pay, key("error_500")},
        RefusalCase{"payNoReason", "3", "/api/v3/pay", std::nullopt, pay, key("error_500")},
        RefusalCase{"payCaseMatters", "3", "/api/v3/pay", "System busy", pay, key("error_500")},
        RefusalCase{"legacyIsCurrentPayOnV3", "3", "/api/v3/pay", "invalid amount", payLegacy, key("payment_invalid_amount")},
        RefusalCase{"legacyUnknownKept", "1", "/light/spy/pay/v2", "card declined", payLegacy, asSent("card declined")},
        RefusalCase{"legacyGateway", "1", "/light/spy/pay/v2", "invalid bill", payLegacy, key("payment_gateway_error")},
        RefusalCase{"legacyTooMany", "1", "/light/spy/pay/v2", "too many payments", payLegacy, key("payment_exceed_limit_msg")},
        RefusalCase{"legacyAmountKept", "1", "/light/spy/pay/v2", "invalid amount", payLegacy, asSent("invalid amount")},
        RefusalCase{"receiptGateway", "3", "/api/v3/pay/iap", "invalid bill", iap, key("payment_gateway_error")},
        RefusalCase{"receiptRefused", "3", "/api/v3/pay/iap", "receipt reused", iap, asSent("receipt reused")},
        RefusalCase{"receiptRefusedLegacy", "1", "/api/v3/pay/iap", "receipt reused", iap, asSent("receipt reused")},
        RefusalCase{"couponNotPaid", "3", "/api/v3/coupons/validate", "not paid user", coupons, key("not_paid_user_coupon")},
        RefusalCase{"couponPlan", "3", "/api/v3/coupons/validate", "not found pid", coupons, key("plan_not_found")},
        RefusalCase{"couponInactive", "1", "/api/v3/coupons/validate", "inactive coupon", coupons, key("inactive_coupon")},
        RefusalCase{"couponUnknown", "3", "/api/v3/coupons/validate", "expired", coupons, key("invalid_coupon")},
        RefusalCase{"couponMinimumWithoutAmount", "3", "/api/v3/coupons/validate", "below minimum order amount", coupons,
                    [] {
                        // The refusal gives no minimum, so the placeholder is filled with an empty
                        // string instead of being left visible in the message.
                        return app::translate("minimum_amount_required_coupon", std::nullopt, {{"amount", QString()}});
                    }},
        RefusalCase{"plans", "3", "/api/v3/plan/get", "no plans", plans, asSent("no plans")},
        RefusalCase{"plansLegacy", "1", "/api/v3/plan/get", "no plans", plans, asSent("no plans")},
        RefusalCase{"isp", "1", "/api/v3/isp/lookup", "bad ip", isp, asSent("bad ip")},
        RefusalCase{"nodes", "3", "/api/v3/node/get", "not allowed", nodes, asSent("not allowed")},
        RefusalCase{"discount", "1", "/api/v3/pay/discount", "no order", discount, asSent("no order")},
        RefusalCase{"cancel", "3", "/api/v3/pay/cancel", "too late", cancel, asSent("too late")}),
    [](const auto &param) { return std::string(param.param.name); });

// Checks how the minimum is picked from the refusal's details and formatted. The currency comes
// from the order's payload, not from the reply.
TEST_F(CatalogueTest, TheCouponMinimumNamesTheAmountInTheOrdersCurrency)
{
    // Shows the amount and then the currency code it was given, so the expected text reveals which
    // currency was chosen.
    const app::PriceFormatter shownAs = [](double amount, const QString &currency) {
        return QString::number(amount) + QLatin1Char(' ') + currency;
    };
    fake::CatalogueAnswer refusal;
    refusal.refusal = "below minimum order amount";
    // The amounts sit inside the first element of invalid_coupons, keyed by currency code.
    refusal.extra = fake::Json::object(
        {{"invalid_coupons",
          fake::Json::array({fake::Json::object(
              {{"minimum_order_amount", fake::Json::object({{"usd", fake::Json::number(1234)}, {"rmb", fake::Json::number(88)}})}})})}});
    answer("/api/v3/coupons/validate", refusal);
    struct AmountCase {
        FieldMap payload;
        QString amount;
    };
    // With usd the text gets ": 1234 usd". An empty payload falls back to rmb and gives ": 88
    // rmb". For eur the refusal has no entry, so the amount is empty and the leading colon goes
    // too. The colon is not the formatter's work; the call adds it around a found amount.
    for (const AmountCase &c : {AmountCase{FieldMap{{"currency", "usd"}}, ": 1234 usd"}, AmountCase{FieldMap(), ": 88 rmb"},
                                AmountCase{FieldMap{{"currency", "eur"}}, QString()}}) {
        try {
            runTask(app::validateCoupons(*client, QStringLiteral("t"), c.payload, shownAs));
            // Non-fatal, so the remaining currencies are still checked.
            ADD_FAILURE() << "no failure";
        } catch (const app::MessageException &e) {
            EXPECT_EQ(e.text(), app::translate("minimum_amount_required_coupon", std::nullopt, {{"amount", c.amount}}));
        }
    }
}

// Two halves: a reply that counts as a purchase returns its data, and one with another status
// throws even though no refusal reason was planted.
TEST_F(CatalogueTest, ARefusedReceiptIsNotAPurchaseButAnAcceptedOneIs)
{
    // The payload names a method of its own, which must win over the "apple" argument; the
    // recorded request below shows "apple-sandbox".
    const QJsonObject paid = runTask(app::verifyInAppPurchase(*client, QStringLiteral("t"), QStringLiteral("apple"),
                                                              FieldMap{{"receipt", "r-1"}, {"method", "apple-sandbox"}}));
    EXPECT_EQ(paid.value("order_id"), QJsonValue("o-iap"));
    EXPECT_EQ(lastCall().transport, "POST");
    EXPECT_EQ(lastCall().fields.textOf("method"), "apple-sandbox");
    EXPECT_EQ(lastCall().fields.textOf("receipt"), "r-1");

    fake::CatalogueAnswer pending;
    // "pending" is neither a success nor an explicit refusal. It must count as not bought, or an
    // unfinished purchase would be treated as paid.
    pending.reply = fake::Json::object({{"status", fake::Json::string("pending")}});
    answer("/api/v3/pay/iap", pending);
    EXPECT_THROW(runTask(app::verifyInAppPurchase(*client, QStringLiteral("t"), QStringLiteral("apple"), FieldMap())),
                 app::MessageException);
}

// Here the failure comes as an error envelope and not as a refused reply, so it reaches the caller
// as ApiException. Known gateway messages are still translated.
TEST_F(CatalogueTest, AReceiptErrorWithAGatewayMessageIsTranslated)
{
    struct ErrorCase {
        const char *message;
        std::function<QString()> expected;
    };
    // "system busy" is kept as sent for receipts, although the current payment call translates the
    // same words.
    for (const ErrorCase &c : {ErrorCase{"invalid bill", key("payment_gateway_error")},
                               ErrorCase{"too many payments", key("payment_exceed_limit_msg")},
                               ErrorCase{"system busy", asSent("system busy")}}) {
        fake::HttpScenario scenario;
        // The raw literal ends just after the opening quote of the message, and the last piece
        // closes the quote and both objects. Messages are inserted unescaped, so a case must not
        // contain quotes or backslashes.
        scenario.rawBody = std::string(R"({"error":{"code":400,"reason":"refused","message":")") + c.message + "\"}}";
        host.service.setScenario("/api/v3/pay/iap", scenario);
        try {
            runTask(app::verifyInAppPurchase(*client, QStringLiteral("t"), QStringLiteral("apple"), FieldMap()));
            ADD_FAILURE() << c.message;
        } catch (const app::ApiException &e) {
            EXPECT_EQ(e.message(), c.expected()) << c.message;
            // Translation replaces the message alone; the machine-readable reason stays as the
            // host sent it.
            EXPECT_EQ(e.reason(), std::optional<QString>("refused"));
        }
    }
}

// The legacy reply groups nodes under keys, while callers expect one flat list. The lists are
// joined in key order and a group that isn't a list is skipped: a gives n1, b is a string and
// gives nothing, c gives n2 and n3.
TEST_F(CatalogueTest, NodesInTheLegacyApiJoinTheListGroupsInOrder)
{
    useApiVersion("1");
    fake::CatalogueAnswer grouped;
    grouped.reply = fake::Json::object(
        {{"status", fake::Json::string("ok")},
         {"node", fake::Json::object({{"a", fake::Json::array({fake::Json::string("n1")})},
                                      {"b", fake::Json::string("x")},
                                      {"c", fake::Json::array({fake::Json::string("n2"), fake::Json::string("n3")})}})}});
    // The answer is planted under the current path although the request goes to the legacy one, as
    // the endpoint check below shows; the fake host serves the legacy request from the same entry.
    answer("/api/v3/node/get", grouped);
    const QJsonArray nodes = runTask(app::fetchNodes(*client, 5s, std::nullopt, QStringLiteral("vip")));
    EXPECT_EQ(nodes, (QJsonArray{"n1", "n2", "n3"}));
    EXPECT_EQ(lastCall().endpoint, "/light/dispatch/v2?cmd=nodev2");
    EXPECT_EQ(lastCall().transport, "GET");
    // A missing token travels in the query as the word "null", unlike the JSON null that the
    // current API gets.
    EXPECT_EQ(lastCall().fields.textOf("token"), "null");
}

// Uses the fake host's default answer, which holds two nodes. The request must carry the token
// field even when there is no token, as a real JSON null.
TEST_F(CatalogueTest, NodesInTheCurrentApiAreTheNodeList)
{
    const QJsonArray nodes = runTask(app::fetchNodes(*client, std::nullopt, std::nullopt, QStringLiteral("vip")));
    EXPECT_EQ(nodes.size(), 2);
    const fake::FakeCall call = lastCall();
    EXPECT_EQ(call.endpoint, "/api/v3/node/get");
    // Fatal, because the next check dereferences the pointer.
    ASSERT_NE(call.fields.find("token"), nullptr);
    EXPECT_TRUE(call.fields.find("token")->isNull());
    EXPECT_EQ(call.fields.textOf("utype"), "vip");
    EXPECT_EQ(call.fields.textOf("node_type"), "dnode");
}

// One row of the country table. The chosen country is "jp" throughout, so "us" in the expected
// column means that the detected one replaced it.
struct CountryCase {
    const char *name;
    QString detected;
    QString userType;
    // Absent means that the key is left out of the remote configuration, which is a different
    // input from a value that says off.
    std::optional<QString> settingHidden;
    std::optional<QString> iconHidden;
    std::string expected;
};

class NodeCountryTest : public CatalogueTest, public ::testing::WithParamInterface<CountryCase> {};

// Sets up the locale and the two switches, then reads the country code from the node request that
// was sent.
TEST_P(NodeCountryTest, TheDetectedCountryReplacesTheChosenOneOnlyWhenBothSwitchesAreOn)
{
    const CountryCase &c = GetParam();
    auto &locale = app::LocaleModel::instance();
    // Automatic choice is turned off so that "jp" counts as the user's own choice; a detected
    // country can then win through the switches alone.
    locale.setCountryAutomatic(false);
    locale.setChosenCountry("jp");
    locale.setDetectedCountry(c.detected);
    app::RemoteConfig::Values values;
    if (c.settingHidden)
        values.insert("country_setting_hidden", *c.settingHidden);
    if (c.iconHidden)
        values.insert("country_icon_hidden", *c.iconHidden);
    app::RemoteConfig::instance().replace(values);
    runTask(app::fetchNodes(*client, std::nullopt, QStringLiteral("t"), c.userType));
    EXPECT_EQ(lastCall().fields.textOf("country_code"), c.expected);
}

// A switch is on for everyone with "ALL" in either letter case; the icon switch also accepts
// "true" and "1". A list is matched against the chosen country, not the detected one: "US|JP"
// contains jp, so us is sent, while "US|KR" contains us but not jp, so jp stays. The "vip-admin"
// user type keeps its choice even with both switches on, and with nothing detected there is no
// replacement to send.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeCountryTest,
    ::testing::Values(CountryCase{"bothOnForAll", "us", "vip", "ALL", "all", "us"},
                      CountryCase{"adminKeepsTheChoice", "us", "vip-admin", "ALL", "ALL", "jp"},
                      CountryCase{"oneSwitchOff", "us", "vip", "ALL", std::nullopt, "jp"},
                      CountryCase{"listedChosenCountry", "us", "vip", "US|JP", "true", "us"},
                      CountryCase{"otherCountriesListed", "us", "vip", "US|KR", "1", "jp"},
                      CountryCase{"nothingDetected", "", "vip", "ALL", "ALL", "jp"},
                      CountryCase{"flagOff", "us", "vip", "false", "ALL", "jp"}),
    [](const auto &param) { return std::string(param.param.name); });

// Runs the same failing requests twice and changes just the confirmed flag between the rounds.
// Before confirmation a stored copy stands in for the reply; afterwards the failure must reach the
// caller.
TEST_F(CatalogueTest, StoredCopiesAnswerFailuresOnlyBeforeAHostIsConfirmed)
{
    ASSERT_TRUE(runTask(app::secureWrite("nodes", QStringLiteral(R"([{"id":7}])"))));
    // The second language holds a string where a map is expected, to show that an unusable entry
    // yields an empty object.
    ASSERT_TRUE(runTask(app::secureWrite("remoteRegions", QStringLiteral(R"({"en":{"jp":"Japan"},"zh_hans":"broken"})"))));
    ASSERT_TRUE(runTask(app::secureWrite("regionData", QStringLiteral(R"({"jp":{"order":3}})"))));
    for (const char *path : {"/api/v3/node/get", "/api/v3/node/region", "/api/v3/node/region/miscellaneous"})
        failWithStatus(path);

    auto &hosts = HostRegistry::instance();
    hosts.setHostConfirmed(false);
    EXPECT_EQ(runTask(app::fetchNodes(*client, std::nullopt, QStringLiteral("t"), QStringLiteral("vip"))),
              (QJsonArray{QJsonObject{{"id", 7}}}));
    // The stored regions are keyed by language, so the call returns the inner map for "en" and not
    // the whole stored document.
    EXPECT_EQ(runTask(app::fetchRegions(*client, QStringLiteral("en"))), (QJsonObject{{"jp", "Japan"}}));
    EXPECT_EQ(runTask(app::fetchRegions(*client, QStringLiteral("zh_hans"))), QJsonObject());
    EXPECT_EQ(runTask(app::fetchRegionMiscellaneous(*client)), (QJsonObject{{"jp", QJsonObject{{"order", 3}}}}));

    // The stored copies are still there, so the exceptions below come from the flag and not from
    // missing data.
    hosts.setHostConfirmed(true);
    EXPECT_THROW(runTask(app::fetchNodes(*client, std::nullopt, QStringLiteral("t"), QStringLiteral("vip"))), app::ApiException);
    EXPECT_THROW(runTask(app::fetchRegions(*client, QStringLiteral("en"))), app::ApiException);
    EXPECT_THROW(runTask(app::fetchRegionMiscellaneous(*client)), app::ApiException);
}

// The fallback needs something stored: without it the original failure is passed on instead of an
// empty list.
TEST_F(CatalogueTest, WithoutAStoredListNodesFailBeforeConfirmationToo)
{
    failWithStatus("/api/v3/node/get");
    HostRegistry::instance().setHostConfirmed(false);
    EXPECT_THROW(runTask(app::fetchNodes(*client, std::nullopt, QStringLiteral("t"), QStringLiteral("vip"))), app::ApiException);
}

// Region replies are plain maps, so a "status" key is ordinary data and "fail" must not raise an
// error. The shape is still checked: a list where a map belongs throws ReplyShapeError.
TEST_F(CatalogueTest, RegionRepliesAreNotStatusChecked)
{
    fake::CatalogueAnswer withStatus;
    withStatus.reply = fake::Json::object({{"status", fake::Json::string("fail")}, {"jp", fake::Json::string("Japan")}});
    answer("/api/v3/node/region", withStatus);
    const QJsonObject regions = runTask(app::fetchRegions(*client, QStringLiteral("zh_hans")));
    EXPECT_EQ(regions.value("status"), QJsonValue("fail"));
    EXPECT_EQ(lastCall().fields.textOf("lang"), "zh_hans");

    fake::CatalogueAnswer notAMap;
    notAMap.reply = fake::Json::array({fake::Json::string("jp")});
    answer("/api/v3/node/region/miscellaneous", notAMap);
    EXPECT_THROW(runTask(app::fetchRegionMiscellaneous(*client)), app::ReplyShapeError);
}

// Version 1 is set on purpose: unlike nodes or payments, this call has no separate legacy path.
TEST_F(CatalogueTest, TheIspLookupUsesItsOnePathInEveryApi)
{
    useApiVersion("1");
    const QJsonObject data = runTask(app::lookupIsp(*client, QStringLiteral("198.51.100.4")));
    EXPECT_EQ(data.value("isp_keyword"), QJsonValue("faketel"));
    EXPECT_EQ(lastCall().endpoint, "/api/v3/isp/lookup");
    EXPECT_EQ(lastCall().transport, "GET");
    EXPECT_EQ(lastCall().fields.textOf("ip"), "198.51.100.4");
}

// Covers the optional fields of the discount request: zero devices and no plan must leave both
// out.
TEST_F(CatalogueTest, TheUpgradeDiscountSendsTheDeviceCountOnlyAboveZero)
{
    struct DiscountCase {
        int devices;
        std::optional<QString> plan;
        std::vector<std::string> keys;
    };
    // With 0 devices and no plan, just the order and token remain. With 3 devices and plan 11, pid
    // and then link follow them; the vectors are compared in order, so the position counts too.
    for (const DiscountCase &c : {DiscountCase{0, std::nullopt, {"upgrading_from_oid", "token"}},
                                  DiscountCase{3, QStringLiteral("11"), {"upgrading_from_oid", "token", "pid", "link"}}}) {
        runTask(app::fetchUpgradeDiscount(*client, QStringLiteral("o-5"), c.devices, c.plan, QStringLiteral("t")));
        const fake::FakeCall call = lastCall();
        std::vector<std::string> keys;
        // Fields that the case doesn't mention are ignored, except link and pid. Those two are
        // always collected, so one sent by mistake makes the comparison fail.
        for (const auto &member : call.fields.members())
            if (std::find(c.keys.begin(), c.keys.end(), member.first) != c.keys.end() || member.first == "link" ||
                member.first == "pid")
                keys.push_back(member.first);
        EXPECT_EQ(keys, c.keys);
        if (c.devices > 0) {
            EXPECT_EQ(call.fields.textOf("link"), "3");
        }
    }
}

// A payload entry overrides the argument of the same name but keeps its place: method is still
// second, after token, with "alipay" in it instead of "card".
TEST_F(CatalogueTest, APaymentsPayloadWinsOverItsOwnFields)
{
    runTask(app::createPayment(*client, QStringLiteral("t"), QStringLiteral("card"), FieldMap{{"method", "alipay"}, {"pid", "11"}}));
    const fake::FakeCall call = lastCall();
    EXPECT_EQ(call.transport, "POST");
    EXPECT_EQ(call.fields.textOf("method"), "alipay");
    EXPECT_EQ(call.fields.members()[0].first, "token");
    EXPECT_EQ(call.fields.members()[1].first, "method");
    EXPECT_EQ(call.fields.textOf("pid"), "11");
}

// The legacy request is a GET, so values become query text: the coupon list turns into "A,B".
// Missing currency and device count are still sent, as an empty text and "0".
TEST_F(CatalogueTest, TheLegacyPayRequestSendsItsOwnFields)
{
    useApiVersion("1");
    runTask(app::requestLegacyPayment(*client, QStringLiteral("t"), QStringLiteral("card"),
                                      FieldMap{{"pid", 11}, {"coupons", QVariantList{"A", "B"}}, {"upgrading_from_oid", 42}}));
    fake::FakeCall call = lastCall();
    EXPECT_EQ(call.endpoint, "/light/spy/pay/v2");
    EXPECT_EQ(call.transport, "GET");
    EXPECT_EQ(call.fields.textOf("pid"), "11");
    EXPECT_EQ(call.fields.textOf("currency"), "");
    EXPECT_EQ(call.fields.textOf("link"), "0");
    EXPECT_EQ(call.fields.textOf("coupons"), "A,B");
    EXPECT_EQ(call.fields.textOf("upgrading_from_oid"), "42");

    // With an empty payload the coupons field stays, empty, while upgrading_from_oid must be
    // absent altogether.
    runTask(app::requestLegacyPayment(*client, QStringLiteral("t"), QStringLiteral("card"), FieldMap()));
    call = lastCall();
    EXPECT_EQ(call.fields.textOf("coupons"), "");
    EXPECT_EQ(call.fields.find("upgrading_from_oid"), nullptr);
}

// The success paths of calls that the refusal table covers just as failures. The plan kind "point"
// comes back as the method in the reply.
TEST_F(CatalogueTest, CommerceRequestsAnswerTheirData)
{
    EXPECT_EQ(runTask(app::fetchPlans(*client, QStringLiteral("point"), QStringLiteral("t"))).value("method"), QJsonValue("point"));
    EXPECT_TRUE(runTask(app::cancelUpgrade(*client, QStringLiteral("o-1"), QStringLiteral("t"))));
    EXPECT_EQ(lastCall().fields.textOf("upgrading_from_oid"), "o-1");
    const QJsonObject validated = runTask(app::validateCoupons(*client, QStringLiteral("t"), FieldMap{{"coupons", "X1"}}, plainAmount));
    EXPECT_TRUE(validated.contains("final_prices"));
    EXPECT_EQ(lastCall().transport, "POST");
}

// A refused report throws with the host's reason, and an accepted one returns its data. The second
// half also covers the legacy version.
TEST_F(CatalogueTest, TheHostReportRefusalCarriesTheReason)
{
    {
        // The inner scope releases the lock before the request runs, so the fake host can take the
        // same mutex while it answers.
        std::lock_guard lock(host.hostsState->mutex);
        host.hostsState->reportRefusal = "unknown device";
    }
    try {
        runTask(app::reportHosts(*client, FieldMap{{"hub_invalid", QVariantList()}}));
        FAIL() << "no failure";
    } catch (const app::MessageException &e) {
        EXPECT_EQ(e.text(), std::optional<QString>("unknown device"));
    }
    useApiVersion("1");
    {
        std::lock_guard lock(host.hostsState->mutex);
        // The refusal stays planted across requests, so it must be cleared before the accepted
        // report.
        host.hostsState->reportRefusal.clear();
        host.hostsState->hub = {"https://a.test"};
    }
    const QJsonObject data = runTask(app::reportHosts(*client, FieldMap{{"hub_invalid", QVariantList()}}));
    EXPECT_EQ(data.value("hub").toArray().size(), 1);
    // Forced POST, on the legacy path.
    EXPECT_EQ(lastCall().endpoint, "/api/v2/domain/report");
    EXPECT_EQ(lastCall().transport, "POST");
}

}  // namespace
}  // namespace mirrow::test
