/*
 * Tests the analytics service that sits between the app and the platform's client: how it cleans
 * parameters, keeps its own record of defaults and user properties, and turns checkouts and route
 * changes into events. The tests call the service, then inspect what the recording client
 * received. The platform must be initialized before a service is created, which readyService takes
 * care of; the test for a failed platform does these steps by hand to get a service without a
 * client. The free functions reach the service through the global service locator.
 */
#include <gtest/gtest.h>

#include "core/analytics/analytics_service.h"
#include "core/service_locator.h"
#include "observability/observability_fakes.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/case_names.h"

using namespace mirrow;

namespace {

class AnalyticsServiceTest : public ::testing::Test {
protected:
    // Initialization comes first because the service has a client only if the platform is ready.
    // Creating the service already sends one user property, so client->userProperties is not empty
    // afterwards.
    std::shared_ptr<app::AnalyticsService> readyService()
    {
        test::runTask(app::initAnalyticsPlatform());
        return std::make_shared<app::AnalyticsService>();
    }

    // Members are built in declaration order, so the fake platform exists by the time
    // recordingAnalytics() is called.
    test::FakePlatform platform;
    std::shared_ptr<test::RecordingAnalyticsClient> client = test::recordingAnalytics();
};

TEST_F(AnalyticsServiceTest, EventParametersAreCleanedForTheClient)
{
    auto service = readyService();
    // 150 characters, of which the first 100 are expected to arrive.
    const QString longText(150, QLatin1Char('m'));
    const QVariantList list{1, "two"};
    test::runTask(service->logAnalyticsEvent(
        "connection_click", {{"ok", true}, {"n", 3}, {"msg", longText}, {"list", list}, {"empty", QVariant()}}));

    ASSERT_EQ(client->events.size(), 1);
    const QVariantMap sent = client->events[0].parameters;
    EXPECT_EQ(sent.value("ok"), 1);
    // The type is checked separately because a QVariant holding true also compares equal to 1, so
    // the line above would pass for an unconverted bool.
    EXPECT_EQ(sent.value("ok").typeId(), QMetaType::Int);
    EXPECT_EQ(sent.value("n"), 3);
    EXPECT_EQ(sent.value("msg").toString(), longText.left(100));
    // Lists are flattened to text with the strings unquoted, and an invalid QVariant becomes the
    // word "null" instead of being left out.
    EXPECT_EQ(sent.value("list"), "[1, two]");
    EXPECT_EQ(sent.value("empty"), "null");
}

struct SanitizeCase {
    const char *name;
    QVariant value;
    // True lets a map through as an object, as defaults need; false turns it into text, as events
    // need.
    bool keepObjects;
    QVariant expected;
};

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, CleansOneValue)
{
    const SanitizeCase c = GetParam();
    QVariantMap params{{"value", c.value}};
    // Works in place: the map passed in is changed, so the result is read from the same variable.
    app::sanitizeAnalyticsParams(params, c.keepObjects);
    EXPECT_EQ(params.value("value"), c.expected) << c.name;
}

// The rows pin the edges. Bools become 0 or 1 whether or not objects are kept; 100 characters pass
// whole while 101 lose the last one; a real number stays as it is. In a URL everything after the
// question mark is replaced, while the path stays readable.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeTest,
    ::testing::Values(SanitizeCase{"false", false, false, 0},
                      SanitizeCase{"kept map", QVariantMap{{"a", 1}}, true, QVariantMap{{"a", 1}}},
                      SanitizeCase{"kept bool", false, true, 0},
                      SanitizeCase{"map as text", QVariantMap{{"a", 1}}, false, "{a: 1}"},
                      SanitizeCase{"100 kept", QString(100, 'x'), false, QString(100, 'x')},
                      SanitizeCase{"101 cut", QString(101, 'x'), false, QString(100, 'x')},
                      SanitizeCase{"real", 2.5, false, 2.5},
                      SanitizeCase{"url query removed", "https://api.example.test/api/v3/user/get?token=abc&sign=1",
                                   false, "https://api.example.test/api/v3/user/get?[redacted]"}), testsupport::ByName{});

// Redaction goes by the parameter's name, not its value or type: the number 123 under "token" is
// replaced just like the password's text.
TEST_F(AnalyticsServiceTest, SecretParametersNeverReachTheClient)
{
    auto service = readyService();
    test::runTask(service->logAnalyticsEvent("sign_in_fail", {{"password", "hunter2"}, {"token", 123}}));
    ASSERT_EQ(client->events.size(), 1);
    EXPECT_EQ(client->events[0].parameters.value("password"), "[redacted]");
    EXPECT_EQ(client->events[0].parameters.value("token"), "[redacted]");
}

TEST_F(AnalyticsServiceTest, DefaultsAreRecordedAndSentWithObjectsKept)
{
    auto service = readyService();
    const QVariantMap object{{"x", "y"}};
    test::runTask(service->addAnalyticsDefaults({{"flag", false}, {"obj", object}}));
    // The second call changes only "flag". The service merges it into its record, so "obj" from
    // the first call is still there below.
    test::runTask(service->addAnalyticsDefaults({{"flag", true}}));
    EXPECT_EQ(service->defaultParameters().value("flag"), 1);
    EXPECT_EQ(service->defaultParameters().value("obj"), object);
    ASSERT_EQ(client->defaultParameters.size(), 2);
    // The client gets one call per addition, and the first still shows 0: what was sent earlier is
    // not altered by the later change.
    EXPECT_EQ(client->defaultParameters[0].value("flag"), 0);
    EXPECT_EQ(client->defaultParameters[0].value("obj"), object);
}

TEST_F(AnalyticsServiceTest, CreationClearsTheTypePropertyAndUserIdNoneClearsTheClients)
{
    auto service = readyService();
    // Nothing but the service's creation has run so far, so this single entry comes from there.
    // The empty optional tells the client to clear the property.
    ASSERT_EQ(client->userProperties.size(), 1);
    EXPECT_EQ(client->userProperties[0].first, "type");
    EXPECT_EQ(client->userProperties[0].second, std::nullopt);

    test::runTask(service->setAnalyticsUserId(QString("u1")));
    test::runTask(service->setAnalyticsUserId(std::nullopt));
    EXPECT_EQ(client->userIds, (QList<std::optional<QString>>{QString("u1"), std::nullopt}));
    // Clearing the id keeps the "uid" key with an invalid value, so a cleared id can be told from
    // one that was never set.
    EXPECT_TRUE(service->userProperties().contains("uid"));
    EXPECT_FALSE(service->userProperties().value("uid").isValid());
}

TEST_F(AnalyticsServiceTest, WithoutAPlatformEventsAreDroppedButBookkeepingGoesOn)
{
    // Must be set before initialization runs. The failure does not come out as an exception; it
    // only leaves the platform not ready, and a service created after that has no client.
    test::fakeAnalyticsCore()->fail = true;
    test::runTask(app::initAnalyticsPlatform());
    EXPECT_FALSE(app::analyticsPlatformReady());
    auto service = std::make_shared<app::AnalyticsService>();
    EXPECT_FALSE(service->hasClient());

    // Each of these calls must return normally without a client. The events are lost, but defaults
    // and user properties are still recorded in the service, as the checks below read them back.
    test::runTask(service->logAnalyticsEvent("connection_on"));
    test::runTask(service->addAnalyticsDefaults({{"country", "us"}}));
    test::runTask(service->setAnalyticsUserProperty("user_type", QString("vip")));
    test::runTask(service->setAnalyticsUserId(QString("7")));
    test::runTask(service->logCheckoutEvent(std::nullopt, {}, 10, "usd"));
    EXPECT_TRUE(client->events.isEmpty());
    EXPECT_TRUE(client->defaultParameters.isEmpty());
    EXPECT_EQ(service->defaultParameters().value("country"), "us");
    EXPECT_EQ(service->userProperties().value("user_type"), "vip");
    EXPECT_EQ(service->userProperties().value("uid"), "7");
    // With no client there is nothing to report page changes to, so a navigator gets no observers.
    EXPECT_TRUE(service->analyticsRouteObservers().empty());
}

TEST_F(AnalyticsServiceTest, PlatformIsSetUpOnceWithThisBundlesOptions)
{
    test::runTask(app::initAnalyticsPlatform());
    test::runTask(app::initAnalyticsPlatform());
    auto core = test::fakeAnalyticsCore();
    // The second call finds the platform already set up and must not initialize the core again.
    EXPECT_EQ(core->initializations, 1);
    EXPECT_EQ(core->lastOptions.bundleId, "com.quenlark.macos");
    EXPECT_EQ(core->lastOptions.projectId, "quen-lark");
    EXPECT_TRUE(app::analyticsPlatformReady());
}

TEST_F(AnalyticsServiceTest, ReservedEventNamesAreDroppedSilently)
{
    auto service = readyService();
    // The service keeps a reserved name from the client and raises nothing, so callers need no
    // error handling; the ordinary event after it still goes through.
    EXPECT_NO_THROW(test::runTask(service->logAnalyticsEvent("session_start")));
    test::runTask(service->logAnalyticsEvent("connection_on"));
    EXPECT_EQ(client->eventNames(), QStringList{"connection_on"});
}

TEST_F(AnalyticsServiceTest, CheckoutIsSentInThePlansCurrency)
{
    auto service = readyService();
    // Quantity and the first item category are left unset on purpose: the quantity is expected to
    // be sent as 1, and the category to be absent from the item instead of empty.
    app::CheckoutItem item;
    item.currency = "usd";
    item.itemCategory2 = "vip";
    item.itemId = "p1";
    item.itemName = "Year";
    item.itemVariant = "12m";
    item.price = 59.9;
    test::runTask(service->logCheckoutEvent(QString("SAVE10"), {item}, 59.9, "usd"));

    ASSERT_EQ(client->events.size(), 1);
    const QVariantMap sent = client->events[0].parameters;
    EXPECT_EQ(client->events[0].name, "begin_checkout");
    // The lower-case "usd" is converted both for the whole event and within each item.
    EXPECT_EQ(sent.value("currency"), "USD");
    EXPECT_DOUBLE_EQ(sent.value("value").toDouble(), 59.9);
    EXPECT_EQ(sent.value("coupon"), "SAVE10");
    const QVariantMap line = sent.value("items").toList().value(0).toMap();
    EXPECT_EQ(line.value("currency"), "USD");
    EXPECT_EQ(line.value("quantity"), 1);
    EXPECT_FALSE(line.contains("item_category"));
    EXPECT_EQ(item.toString(),
              "CheckoutItem({currency: USD, item_category2: vip, item_id: p1, item_name: Year, item_variant: 12m, "
              "price: 59.9, quantity: 1})");
    // More than upper-casing: "rmb" is mapped to the code CNY.
    EXPECT_EQ(app::analyticsCurrency("rmb"), "CNY");
}

TEST_F(AnalyticsServiceTest, RouteObserversReportNamedPagesThatBecomeCurrent)
{
    auto service = readyService();
    auto observers = service->analyticsRouteObservers();
    ASSERT_EQ(observers.size(), 1u);
    auto &observer = *observers[0];
    // The trace: pushing "home" reports it. The route flagged true reports nothing, neither when
    // pushed nor when popped back to "home". The nameless page is skipped. "store" is reported,
    // popping it reports "home" again, and the replacement reports "account". That gives four
    // screens from seven calls.
    observer.didPush({QString("home"), false});
    observer.didPush({QString("dialog"), true});
    observer.didPop({QString("dialog"), true}, app::RouteInfo{QString("home"), false});
    observer.didPush({std::nullopt, false});
    observer.didPush({QString("store"), false});
    observer.didPop({QString("store"), false}, app::RouteInfo{QString("home"), false});
    observer.didReplace({QString("account"), false});

    QStringList screens;
    for (const auto &event : client->events)
        screens.append(event.parameters.value("screen_name").toString());
    EXPECT_EQ(screens, (QStringList{"home", "store", "home", "account"}));
    // Each request builds a new observer, so two navigators do not share one.
    EXPECT_NE(service->analyticsRouteObservers()[0], observers[0]) << "one observer per navigator";
}

TEST_F(AnalyticsServiceTest, FreeFunctionsUseTheLocatorsServiceOnlyWhenReady)
{
    // No platform is ready and this test has registered no service yet, so the event is dropped.
    // It is not queued either: only "late" is found at the end.
    test::runTask(app::logAnalyticsEvent("early"));
    auto service = readyService();
    // From here on the free functions find this service through the locator, and their calls reach
    // the recording client.
    app::ServiceLocator::instance().registerSingleton(service);
    test::runTask(app::logAnalyticsEvent("late", {{"k", "v"}}));
    test::runTask(app::addAnalyticsDefaults({{"d", 1}}));
    EXPECT_EQ(client->eventNames(), QStringList{"late"});
    EXPECT_EQ(app::analyticsDefaultParameters().value("d"), 1);
}

}  // namespace
