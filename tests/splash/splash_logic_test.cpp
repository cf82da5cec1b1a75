/*
 * Checks the decisions behind the start-up screen with tables of inputs and expected results: the
 * kind of registration, the progress text, the shell tab and the age at which a pending
 * transaction goes stale. It then checks the clean-up of stored data, where a fixture registers
 * two stores in the service locator before the test body runs. Those tests write entries, run one
 * clean-up task to its end with runTask and read back what is left. The table tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "startup/splash/device_registration.h"
#include "startup/splash/splash_cleanup.h"
#include "startup/splash/splash_road.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/tab_bar/navigation_shell.h"

using namespace mirrow::app;
using mirrow::test::runTask;

namespace {

TEST(SplashLogic, RegistrationTypeFromStoredVersion)
{
    struct Case {
        std::optional<QString> stored;
        const char *version;
        const char *build;
        std::optional<QString> type;
    };
    // Stored text is a version, a plus sign and a build. With 1.3.0 build 2 running, a stored
    // 1.3.0+1 has the same version but a lower build, so it counts as an update, while 1.3.0+2 is
    // equal and needs no registration.
    const Case cases[] = {
        {std::nullopt, "1.3.0", "2", QStringLiteral("new")},
        {QStringLiteral("1.2.9+7"), "1.3.0", "2", QStringLiteral("update")},
        {QStringLiteral("1.3.0+1"), "1.3.0", "2", QStringLiteral("update")},
        {QStringLiteral("1.3.0+2"), "1.3.0", "2", std::nullopt},
        {QStringLiteral("1.3.0"), "1.3.0", "2", std::nullopt},      // no build stored
        {QStringLiteral("1.4.0+3"), "1.3.0", "2", std::nullopt},    // a newer version ran before
        {QStringLiteral("1.3.0+x"), "1.3.0", "2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registrationType(c.stored, c.version, c.build), c.type) << c.stored.value_or("none").toStdString();
}

TEST(SplashLogic, ProgressFillsInSixthsAndStaysFull)
{
    // One step of six is 16.67 percent, shown rounded as 17%. Step 8 lies past the last one and
    // must still read 100%.
    const std::pair<int, const char *> cases[] = {{0, "0%"}, {1, "17%"}, {3, "50%"}, {6, "100%"}, {8, "100%"}};
    for (const auto &[step, text] : cases)
        EXPECT_EQ(splashProgressText(step), QString::fromLatin1(text)) << step;

    // Two calls are made while the state is mounted and two after. The later pair must neither
    // alter the state nor notify, so step stays 1, the text stays "boom" and the counter ends at
    // 2.
    SplashState state;
    int changes = 0;
    state.changed = [&changes] { ++changes; };
    advanceSplashStep(state);
    showSplashError(state, QStringLiteral("boom"));
    state.mounted = false;
    advanceSplashStep(state);
    showSplashError(state, QStringLiteral("later"));
    EXPECT_EQ(state.step, 1);
    EXPECT_EQ(state.errorText, QStringLiteral("boom"));
    EXPECT_EQ(changes, 2);
}

TEST(SplashLogic, ShellTabFollowsTheLocation)
{
    // The result is a position in this list: home is 2, store 1, helpMenu 3. Where a match is
    // expected, the previous tab differs from it, so falling back to the previous tab cannot pass
    // for a match.
    const QStringList routes{"topSites", "store", "home", "helpMenu", "accountMenu"};
    struct Case {
        const char *location;
        int previous;
        int expected;
    };
    const Case cases[] = {
        {"/", 0, 2},
        {"/home", 0, 2},
        {"/store", 2, 1},
        {"/store/details", 2, 1},
        {"/storeVip", 3, 3},        // only the whole first segment matches
        {"/store?type=vip", 4, 4},  // a query after the name matches no entry
        {"/helpMenu", 0, 3},
        {"/nodes", 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabIndexForLocation(routes, QString::fromLatin1(c.location), c.previous), c.expected) << c.location;
}

TEST(SplashLogic, StalePendingTransactions)
{
    // One fixed time serves both for making the dates and for judging them, so the ages are exact.
    // The limit lies between 71 and 73 hours, and an entry without a date counts as stale.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto at = [&now](qint64 hoursAgo) {
        return QHash<QString, qint64>{{"attempt", 1}, {"transactionDate", now.toMSecsSinceEpoch() - hoursAgo * 3600 * 1000}};
    };
    EXPECT_FALSE(isStalePendingTransaction(at(71), now));
    EXPECT_TRUE(isStalePendingTransaction(at(73), now));
    EXPECT_TRUE(isStalePendingTransaction({{"attempt", 1}}, now));
}

class SplashCleanupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &locator = ServiceLocator::instance();
        secure = std::make_shared<SecureStore>(QStringLiteral("test_app_config_service"));
        locator.registerSingleton<SecureStore>(secure);
        preferences = std::make_shared<PreferencesStore>(platform.preferences);
        locator.registerSingleton<PreferencesStore>(preferences);
    }

    mirrow::test::FakePlatform platform;
    std::shared_ptr<SecureStore> secure;
    std::shared_ptr<PreferencesStore> preferences;
};

TEST_F(SplashCleanupTest, PreferencesOutsideTheKeepListGo)
{
    // Pins the size of the keep list: adding or removing a key fails here until the number is
    // changed too. Of the seven keys written below, staleCounter and oldFlag are not on the list.
    EXPECT_EQ(keptPreferenceKeys().size(), 41);
    for (const char *key : {"guest", "host", "app", "splitRouteRules", "homeNoticePopupCount", "staleCounter", "oldFlag"})
        ASSERT_TRUE(runTask(preferences->prefsSetString(QString::fromLatin1(key), QStringLiteral("1"))));
    runTask(pruneUnkeptPreferences(preferences));
    QStringList left = preferences->prefsGetKeys().values();
    left.sort();
    EXPECT_EQ(left, (QStringList{"app", "guest", "homeNoticePopupCount", "host", "splitRouteRules"}));
}

TEST_F(SplashCleanupTest, PendingPurchasesKeptOrDroppedByAge)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    // 48 hours is within the limit and 96 is past it. A millisecond timestamp is far below 2^53,
    // so the double stored in the JSON holds it exactly.
    QJsonObject pending{{"recent", QJsonObject{{"attempt", 1}, {"transactionDate", double(now - 48 * hour)}}},
                        {"old", QJsonObject{{"attempt", 2}, {"transactionDate", double(now - 96 * hour)}}},
                        {"undated", QJsonObject{{"attempt", 3}}}};
    ASSERT_TRUE(runTask(secureWrite("pendingTransactions", QString::fromUtf8(QJsonDocument(pending).toJson()))));
    runTask(prunePendingTransactions());
    const auto kept = runTask(secureReadJson("pendingTransactions"));
    ASSERT_TRUE(kept && kept->isObject());
    EXPECT_EQ(kept->toObject().keys(), QStringList{"recent"});

    // When nothing is left the key goes.
    QJsonObject stale{{"old", QJsonObject{{"transactionDate", double(now - 96 * hour)}}}};
    ASSERT_TRUE(runTask(secureWrite("pendingTransactions", QString::fromUtf8(QJsonDocument(stale).toJson()))));
    runTask(prunePendingTransactions());
    // No value at all is expected here, not an empty object.
    EXPECT_FALSE(runTask(secureRead("pendingTransactions")).has_value());
}

}  // namespace
