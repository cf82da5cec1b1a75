// The configured notifications: which rules are due, what a pass plans and cancels and when, the stored
// entries under concurrent changes, and what opening a notification does. On a fixed clock and a fake
// notification service.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <thread>

#include "core/analytics/analytics_service.h"
#include "core/config/version_rules.h"
#include "core/values/numeric_id.h"
#include "support/fake_navigation.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "observability/observability_fakes.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "support/fake_notifications.h"
#include "support/fake_platform.h"
#include "support/fake_root_view.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace mirrow::test {
namespace {

// Three in the morning UTC; the end times 02:59 and 03:01 in the rules below lie one minute to
// either side of it.
const QDateTime kNow(QDate(2026, 12, 17), QTime(3, 0), Qt::UTC);

// Anything that is not an array is written as an object, so a plain value would come out as an
// empty object.
QString jsonText(const QJsonValue &value)
{
    return value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
                           : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Text that is not valid JSON gives an empty object without any error, so a typing mistake in a
// literal shows up as a rule without fields.
QJsonObject rule(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Offers two ways in. select() runs only the choice of due rules and its effect on the stored map;
// runPass() also sets the service up, then cancels and plans. In the stored map, keyed by the id
// as decimal text, true means a delayed notification is planned and false means one was shown or
// marked by a push.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        // The same store is registered for lookups and held by the test, so what the app writes is
        // what stored() reads.
        app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
        platform::registry().provide<platform::LocalNotifications>(notifications);
        // Forgets the set-up of an earlier test, so each one starts with a service that is not
        // initialised; a test below relies on that.
        app::resetNotificationsForTests();
    }
    void TearDown() override { app::resetNotificationsForTests(); }

    // Replaces the whole map rather than adding to it, so entries from an earlier case do not
    // remain.
    void storeEntries(const QJsonObject &entries)
    {
        ASSERT_TRUE(runTask(preferences->prefsSetString("storedNotifications", jsonText(entries))));
    }
    QJsonObject stored() const { return app::readStoredNotifications(*preferences); }

    // Holds everything a choice depends on at fixed values: the time, the install's tags and the
    // app version 2.5.0. A maximum of 2.0.0 is therefore exceeded, while one of 3.0.0 is not.
    app::NotificationSelection selection() const
    {
        app::NotificationSelection s;
        s.preferences = preferences;
        s.now = kNow;
        s.tagMatches = [this](const QVariant &tag) { return installTags.contains(tag.toString()); };
        s.versionOutside = [](const std::optional<QString> &maximum, const std::optional<QString> &minimum) {
            return app::isVersionOutside(maximum, minimum, QStringLiteral("2.5.0"));
        };
        return s;
    }
    // Besides returning the due rules, this writes their entries to the stored map, so tests check
    // both.
    std::optional<QList<app::DueNotification>> select(const QJsonArray &rules)
    {
        return runTask(app::selectDueNotifications(jsonText(rules), selection()));
    }

    app::NotificationPass pass()
    {
        app::NotificationPass p;
        p.preferences = preferences;
        // Reads the clock member at the time of the call, so a test can move the time between two
        // passes; selection() stays at kNow.
        p.now = [this] { return now; };
        // The tag test taken from the temporary selection refers to the fixture and not to that
        // selection, so it can still be used after the selection has gone.
        p.tagTest = [this]() -> QCoro::Task<app::NotificationTagTest> { co_return selection().tagMatches; };
        p.versionOutside = selection().versionOutside;
        p.configValue = [this](const QString &key) -> std::optional<QString> {
            return key == QLatin1String("notification_list") ? list : std::nullopt;
        };
        p.logEvent = [this](const QString &name, const QVariantMap &params) { shown.append({name, params}); };
        return p;
    }
    // The set-up comes first because a pass plans nothing until the service has been initialised.
    void runPass()
    {
        app::InitNotificationsOptions force;
        force.force = true;
        runTask(app::initNotifications(app::noRootView(), force));
        runTask(app::scheduleConfiguredNotifications(pass()));
    }

    FakePlatform platform;
    std::shared_ptr<app::PreferencesStore> preferences;
    std::shared_ptr<FakeLocalNotifications> notifications = std::make_shared<FakeLocalNotifications>();
    QStringList installTags{"loggedin", "linux"};
    QDateTime now = kNow;
    // Left empty, it means that the configuration has no list at all, which is not the same as an
    // empty list.
    std::optional<QString> list;
    // The events logged by passes, in order, each with its name and parameters.
    QList<QPair<QString, QVariantMap>> shown;
};

// One rule at a time over what was stored before: whether it is due, with which delay, and what its
// stored entry becomes.
TEST_F(NotificationsTest, SelectionOfEachFormOfRule)
{
    // Written without a zone, such a time is read as local. It is derived from kNow in local time
    // so that the cases hold in whatever time zone the test runs.
    const QString inAnHour = kNow.toLocalTime().addSecs(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const QString anHourAgo = kNow.toLocalTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Each row gives a rule, the map before it and the result. A due immediate rule leaves false
    // and a due delayed one true. A unit that is not known counts as days, so "2" with "weeks" is
    // 2 * 86400 = 172800 seconds; a delay that is no number counts as 7, so "soon" with "min" is
    // 420 seconds.
    const struct {
        const char *name;
        QJsonObject rule;
        QJsonObject before;
        bool due;
        std::optional<qint64> delaySeconds;  // delayed rules only
        QJsonValue entryAfter;               // undefined: no entry
    } cases[] = {
        {"immediate", rule(R"({"id":5,"title":"t"})"), {}, true, {}, false},
        {"immediate shown before", rule(R"({"id":5})"), {{"5", false}}, false, {}, false},
        {"immediate whose id a push marked", rule(R"({"id":"5"})"), {{"5", false}}, false, {}, false},
        {"delayed in capital hours", rule(R"({"id":6,"delay_time":"2","delay_unit":"HOURS"})"), {}, true, 7200, true},
        {"delayed planned before", rule(R"({"id":6,"delay_time":"2","delay_unit":"h"})"), {{"6", true}}, true, 7200, true},
        {"delayed in another word: days", rule(R"({"id":6,"delay_time":"2","delay_unit":"weeks"})"), {}, true, 2 * 86400, true},
        {"delayed without unit: days", rule(R"({"id":6,"delay_time":"1"})"), {}, true, 86400, true},
        {"empty delay: seven days", rule(R"({"id":6,"delay_time":""})"), {}, true, 7 * 86400, true},
        {"delay that is no number: seven", rule(R"({"id":6,"delay_time":"soon","delay_unit":"min"})"), {}, true, 7 * 60, true},
        {"delay in seconds", rule(R"({"id":6,"delay_time":"45","delay_unit":"Sec"})"), {}, true, 45, true},
        {"ON keeps the entry", rule(R"({"id":6,"delay_time":"2","disabled":"ON"})"), {{"6", true}}, false, {}, true},
        {"true as a bool", rule(R"({"id":6,"disabled":true})"), {}, false, {}, QJsonValue::Undefined},
        {"1 as a number", rule(R"({"id":6,"disabled":1})"), {}, false, {}, QJsonValue::Undefined},
        {"REMOVE forgets the entry", rule(R"({"id":5,"disabled":"REMOVE"})"), {{"5", false}}, false, {}, QJsonValue::Undefined},
        {"false does not disable", rule(R"({"id":5,"disabled":"false"})"), {}, true, {}, false},
        {"single included tag", rule(R"({"id":5,"include":"loggedin"})"), {}, true, {}, false},
        {"included tag of another install", rule(R"({"id":5,"include":["vip","macos"]})"), {}, false, {}, QJsonValue::Undefined},
        {"excluded tag in a list", rule(R"({"id":5,"exclude":["vip","linux"]})"), {}, false, {}, QJsonValue::Undefined},
        {"app version above the maximum", rule(R"({"id":5,"max_version":"2.0.0"})"), {}, false, {}, QJsonValue::Undefined},
        {"app version within, empty minimum", rule(R"({"id":5,"max_version":"3.0.0","min_version":""})"), {}, true, {}, false},
        {"numeric start passed", QJsonObject{{"id", 5}, {"start_time", double(kNow.addSecs(-60).toMSecsSinceEpoch())}}, {}, true, {}, false},
        {"numeric start to come", QJsonObject{{"id", 5}, {"start_time", double(kNow.addSecs(60).toMSecsSinceEpoch())}}, {}, false, {}, QJsonValue::Undefined},
        {"zoneless start an hour ago, local", QJsonObject{{"id", 5}, {"start_time", anHourAgo}}, {}, true, {}, false},
        {"zoneless start in an hour, local", QJsonObject{{"id", 5}, {"start_time", inAnHour}}, {}, false, {}, QJsonValue::Undefined},
        {"end passed", rule(R"({"id":5,"end_time":"2026-12-17T02:59:00Z"})"), {}, false, {}, QJsonValue::Undefined},
        {"end to come", rule(R"({"id":5,"end_time":"2026-12-17T03:01:00Z"})"), {}, true, {}, false},
        {"unparseable start", rule(R"({"id":5,"start_time":"tomorrow"})"), {}, false, {}, QJsonValue::Undefined},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own map; an entry left by the case before, such as "5" as
        // false, would make an immediate rule not due.
        storeEntries(c.before);
        const auto due = select(QJsonArray{c.rule});
        ASSERT_TRUE(due.has_value());
        ASSERT_EQ(due->size(), c.due ? 1 : 0);
        if (c.due) {
            // A row with an expected delay is a delayed rule, so the flag is checked against the
            // presence of that number.
            EXPECT_EQ(due->first().delayed, c.delaySeconds.has_value());
            if (c.delaySeconds) {
                EXPECT_EQ(app::notificationDelay(due->first().delayTime, due->first().delayUnit).count(), *c.delaySeconds);
            }
        }
        // The key is built from the number, so the ids 5 and "5" lead to the same entry.
        const QString key = QString::number(app::notificationIdOf(c.rule.value("id")));
        // A missing key reads as Undefined, which is how a row says that no entry may be there.
        EXPECT_EQ(stored().value(key), c.entryAfter);
    }
}

TEST_F(NotificationsTest, IdsOfEveryFormGiveStableNumbersBelowTwoToThe31)
{
    const qint64 fromText = app::notificationIdOf(QJsonValue("summer-sale"));
    // A text id is turned into a number below 2^31, so it fits the signed 32-bit id that the
    // platform takes.
    EXPECT_EQ(fromText, app::numericIdFromText("summer-sale", qint64(1) << 31));
    EXPECT_EQ(app::notificationIdOf(QJsonValue("summer-sale")), fromText) << "the same text, the same number";
    EXPECT_GE(fromText, 0);
    EXPECT_LT(fromText, qint64(1) << 31);
    EXPECT_EQ(app::notificationIdOf(QJsonValue(42)), 42);
    EXPECT_EQ(app::notificationIdOf(QJsonValue("42")), 42);
    // A missing id is treated as the text "null", so it still gets a fixed number.
    EXPECT_EQ(app::notificationIdOf(QJsonValue()), app::notificationIdOf(QJsonValue("null")))
        << "rules without an id share one identity";

    // Title, body and link reach the due record; two rules without id are both due, the later replacing.
    const auto due = select(QJsonArray{rule(R"({"title":"A","payload":"a","url":"https://a.example"})"),
                                       rule(R"({"title":"B","delay_time":"1"})")});
    ASSERT_TRUE(due.has_value());
    ASSERT_EQ(due->size(), 2);
    EXPECT_EQ(due->at(0).title, "A");
    EXPECT_EQ(due->at(0).payload, "a");
    EXPECT_EQ(due->at(0).url, "https://a.example");
    EXPECT_EQ(due->at(0).notificationId, due->at(1).notificationId);
}

// A rule that cannot be read is skipped alone; the rules around it still count.
TEST_F(NotificationsTest, AMalformedRuleIsSkippedAlone)
{
    const auto due = select(QJsonArray{rule(R"({"id":1,"title":"good"})"), rule(R"({"id":2,"delay_time":2})"),
                                       rule(R"({"id":3,"title":null})"), rule(R"({"id":4,"url":7})"),
                                       rule(R"({"id":5,"delay_unit":null,"delay_time":"1"})"), QJsonValue("not a rule"),
                                       rule(R"({"id":6,"delay_time":"1"})")});
    ASSERT_TRUE(due.has_value());
    QList<qint64> ids;
    for (const auto &d : *due)
        ids.append(d.notificationId);
    // Rules 2 to 5 each have one field of the wrong type: a number for the delay, null for the
    // title, a number for the link, null for the unit. The plain text is no rule at all.
    EXPECT_EQ(ids, (QList<qint64>{1, 6}));
    // The skipped rules leave no entry behind, so one that is corrected later can still become
    // due.
    EXPECT_EQ(stored(), (QJsonObject{{"1", false}, {"6", true}}));
}

// Started 10 s ago: the two immediate rules fire 25 s and 30 s from now, once; the delayed one at the
// start plus its delay, one already past is not planned but stays planned in the map, and what the map
// held as planned is cancelled before anything is planned.
TEST_F(NotificationsTest, APassPlansAtTheRightInstantsAfterCancelling)
{
    // With the start ten seconds ago, the immediate rules fall 35 and 40 seconds after it, which
    // is 25 and 30 seconds from now. The two-hour rule falls at -10 + 7200 = 7190 seconds from
    // now, and the five-second one at -10 + 5 = -5, which has passed.
    ASSERT_TRUE(runTask(preferences->prefsSetString("appLaunchTime", kNow.addSecs(-10).toString(Qt::ISODateWithMs))));
    // One planned entry and one shown entry that no rule in the list mentions; only the planned
    // one, 77, is to be cancelled.
    storeEntries({{"77", true}, {"78", false}});
    list = jsonText(QJsonArray{rule(R"({"id":1,"title":"one","payload":"body","url":"https://x.example/1"})"),
                               rule(R"({"id":2,"title":"two"})"),
                               rule(R"({"id":3,"title":"later","delay_time":"2","delay_unit":"HOURS"})"),
                               rule(R"({"id":4,"title":"passed","delay_time":"5","delay_unit":"s"})")});
    runPass();

    const auto scheduled = notifications->ofKind("schedule");
    // Four rules are due but only three are planned, as the time of the fourth has passed.
    ASSERT_EQ(scheduled.size(), 3);
    EXPECT_EQ(scheduled[0].notification.id, 1);
    EXPECT_EQ(scheduled[0].at, kNow.addSecs(25));
    EXPECT_EQ(scheduled[0].notification.body, "body");
    // The link travels as the payload of the platform's notification, and it is what a tap later
    // hands back.
    EXPECT_EQ(scheduled[0].notification.payload, "https://x.example/1");
    EXPECT_EQ(scheduled[1].notification.id, 2);
    EXPECT_EQ(scheduled[1].at, kNow.addSecs(30));
    EXPECT_EQ(scheduled[2].notification.id, 3);
    EXPECT_EQ(scheduled[2].at, kNow.addSecs(-10 + 7200));
    EXPECT_EQ(scheduled[0].at.timeSpec(), Qt::UTC) << "handed over as UTC instants";

    QList<int> cancelled;
    // Collects the ids of all calls up to the first plan, so a cancel that came after a plan would
    // be missing from the list.
    for (const auto &call : notifications->calls) {
        if (call.kind == "schedule")
            break;
        cancelled.append(call.notification.id);
    }
    // The rules 3 and 4 are among them because the selection has already entered them as planned
    // when the cancelling starts; 78 was stored as false and is left alone.
    EXPECT_EQ(cancelled, (QList<int>{3, 4, 77})) << "every planned entry, before the first plan";
    EXPECT_EQ(stored().value("4"), QJsonValue(true));
    // Only the two immediate ones are logged; the delayed one is planned without an event.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].first, "notification_show");
    EXPECT_EQ(shown[0].second, (QVariantMap{{"id", qint64(1)}, {"title", "one"}}));

    notifications->calls.clear();
    now = kNow.addSecs(60);
    // The second pass runs without a new set-up. The rules 1 and 2 now have false entries and are
    // no longer due, while rule 3 is cancelled and planned anew, so its single plan is kept up to
    // date.
    runTask(app::scheduleConfiguredNotifications(pass()));
    QList<int> again;
    for (const auto &call : notifications->ofKind("schedule"))
        again.append(call.notification.id);
    EXPECT_EQ(again, QList<int>{3}) << "the immediate ones are not planned again";
    EXPECT_EQ(shown.size(), 2);
}

// What the pass cancels depends on what it knows: no list says nothing; an undecodable one neither; an
// empty one means nothing is planned any more.
TEST_F(NotificationsTest, WhatAPassCancels)
{
    // Only a list that can be read, even an empty one, allows cancelling; otherwise a failed
    // download would take away plans that still hold.
    const struct {
        const char *name;
        std::optional<QString> list;
        QList<int> cancelled;
    } cases[] = {
        {"no list", std::nullopt, {}},
        {"list that does not decode", QStringLiteral("[{\"id\":1,"), {}},
        {"not a list", QStringLiteral("{\"id\":1}"), {}},
        {"empty list", QStringLiteral("[]"), {8, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry 10 is false, so it is not a planned one and no case may cancel it.
        storeEntries({{"8", true}, {"9", true}, {"10", false}});
        notifications->calls.clear();
        list = c.list;
        runPass();
        QList<int> cancelled;
        for (const auto &call : notifications->ofKind("cancel"))
            cancelled.append(call.notification.id);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_TRUE(notifications->ofKind("schedule").isEmpty());
        EXPECT_EQ(stored(), (QJsonObject{{"8", true}, {"9", true}, {"10", false}})) << "an empty list writes nothing new";
    }
}

// An id the platform cannot carry is not planned and not logged, but it still takes its 5-second step;
// nothing is planned before the service is ready or while it reports notifications off.
TEST_F(NotificationsTest, RefusedIdsAndAServiceThatIsNotReady)
{
    // The first id is 2^32, which does not fit a signed 32-bit number, so the platform's id type
    // cannot hold it.
    list = jsonText(QJsonArray{rule(R"({"id":4294967296,"title":"too big"})"), rule(R"({"id":7,"title":"fits"})")});
    // Called directly instead of through runPass(), which would initialise the service first.
    runTask(app::scheduleConfiguredNotifications(pass()));
    EXPECT_TRUE(notifications->calls.isEmpty()) << "not initialised";

    notifications->permission = false;
    runPass();
    EXPECT_TRUE(notifications->calls.isEmpty()) << "notifications off";

    notifications->permission = std::nullopt;  // no answer counts as allowed
    runPass();
    // Rule 7 is still due at this point, so the two passes that were turned away have not marked
    // it as shown.
    const auto scheduled = notifications->ofKind("schedule");
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_EQ(scheduled[0].notification.id, 7);
    // No start time is stored, so the count begins now: 35 seconds for the first immediate rule
    // and 5 more for the second. The refused rule took the first place, which leaves 35 + 5 = 40
    // for rule 7.
    EXPECT_EQ(scheduled[0].at, kNow.addSecs(40));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].second.value("title"), "fits");
}

// The background job selects on its thread while a push is marked on another: every entry survives.
TEST_F(NotificationsTest, PushMarkingRacingASelectionLosesNoEntry)
{
    constexpr int kRounds = 200;
    // Selects rules with the ids 1000 to 1199, one per call, so each round reads and writes the
    // whole stored map. QCoro tasks start as soon as they are called, so the work begins on this
    // thread without an event loop.
    std::thread selecting([this] {
        for (int i = 0; i < kRounds; ++i) {
            app::NotificationSelection s = selection();
            auto task = app::selectDueNotifications(jsonText(QJsonArray{QJsonObject{{"id", 1000 + i}}}), s);
        }
    });
    // Marks the ids 5000 to 5199, which do not overlap with the selected ones, so the two threads
    // compete only for the map that holds them all.
    std::thread marking([this] {
        for (int i = 0; i < kRounds; ++i)
            auto task = app::disableStoredNotification(preferences, QString::number(5000 + i));
    });
    // Both threads have to finish before the map is read, as the count is final only then.
    selecting.join();
    marking.join();
    const QJsonObject entries = stored();
    // 200 selected and 200 marked entries make 400. If one thread wrote back a map it had read
    // before the other's change, that entry would be lost and the count lower.
    EXPECT_EQ(entries.size(), 2 * kRounds);
    EXPECT_EQ(entries.value("1000"), QJsonValue(false));
    EXPECT_EQ(entries.value(QString::number(5000 + kRounds - 1)), QJsonValue(false));

    runTask(app::disableStoredNotification(preferences, "summer-sale"));
    // A push's text id is turned into a number by the same rule as a configured one, so a push can
    // mark a rule that has the id "summer-sale".
    EXPECT_EQ(stored().value(QString::number(app::numericIdFromText("summer-sale", qint64(1) << 31))), QJsonValue(false));
    runTask(app::disableStoredNotification(preferences, ""));
    // The one more is the entry of "summer-sale"; the empty id adds none.
    EXPECT_EQ(stored().size(), 2 * kRounds + 1) << "an empty id marks nothing";
}

// Adds what a tap needs to the fixture above: a launcher that records links, recorded analytics
// and a screen whose navigation has a signed-in session.
class NotificationTapTest : public NotificationsTest {
protected:
    void SetUp() override
    {
        NotificationsTest::SetUp();
        platform::registry().provide<platform::UrlLauncher>(launcher);
        // The analytics platform is set up before the service is created and registered, so the
        // clicks logged later reach the recording client.
        runTask(app::initAnalyticsPlatform());
        app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
        navigation.isServiceHost = [](const QString &host) { return host == QLatin1String("www.service.test"); };
        // These values could be filled into a link that has placeholders. They are provided so
        // that the test can show that the token stays out of a link opened outside, even for the
        // service's own host.
        navigation.sessionPlaceholders = [] { return QVariantMap{{"token", "secret-token"}, {"uid", "1001"}}; };
        // Taken after both callbacks have been set, so the navigation given to the screen has
        // them.
        screen.shownNavigation = navigation.navigation();
    }
    void TearDown() override
    {
        NotificationsTest::TearDown();
    }
    // Leaves out other recorded events, so a test can count clicks whatever else was logged.
    QList<RecordingAnalyticsClient::Event> clicks() const
    {
        QList<RecordingAnalyticsClient::Event> out;
        for (const auto &event : recordingAnalytics()->events)
            if (event.name == QLatin1String("notification_click"))
                out.append(event);
        return out;
    }
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    FakeNavigation navigation;
    // The screen a tapped notification opens on, with the navigation above.
    FakeRootView screen;
};

// Opening a notification launches its web link outside without the session's secrets and logs the id
// with the title it was shown with; one without a link, or with a mail link, opens nothing.
TEST_F(NotificationTapTest, OpeningANotificationLaunchesItsLinkWithoutSecrets)
{
    runTask(app::initNotifications(screen, {true}));
    // A second listener would handle each tap twice, so the exact number matters.
    ASSERT_EQ(notifications->listeners.size(), 1) << "the tap callback is subscribed at the set-up";

    notifications->tap({7, QStringLiteral("Summer sale"), QStringLiteral("https://www.service.test/sale?t={{token}}")});
    // Waits for the launch and the logged click together, as neither is known to come first.
    ASSERT_TRUE(spinUntil([&] { return !launcher->launched.isEmpty() && !clicks().isEmpty(); }));
    EXPECT_EQ(launcher->launched[0].host(), "www.service.test");
    EXPECT_FALSE(launcher->launched[0].toString().contains("secret-token"));
    EXPECT_EQ(clicks()[0].parameters.value("id").toInt(), 7);
    EXPECT_EQ(clicks()[0].parameters.value("title").toString(), "Summer sale");

    notifications->tap({8, QStringLiteral("No link"), QString()});
    notifications->tap({9, QStringLiteral("Mail"), QStringLiteral("mailto:someone@example.com")});
    // There is no event to wait for when nothing should happen, so this lets 100 ms pass in which
    // a wrong launch or click would show.
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(clicks().size(), 1) << "a notification without a link logs nothing";

    // Where the platform starts the program from a notification, that tap is handled the same way.
    notifications->startedBy = platform::NotificationTap{10, QStringLiteral("Start"), QStringLiteral("https://a.example/")};
    // This tap does not come through the listener: it is handed over as the one that started the
    // program, and it has to lead to the same launch.
    app::handleNotificationLaunch(screen);
    ASSERT_TRUE(spinUntil([&] { return launcher->launched.size() == 2; }));
    EXPECT_EQ(launcher->launched[1].host(), "a.example");
}

}  // namespace
}  // namespace mirrow::test
