/*
 * Checks the preferences store over its two backings: the platform's own preferences when one is
 * handed in, and otherwise an in-memory map that is saved as one encrypted JSON object in secure
 * storage. Each fixture owns a fake platform, whose public fields let a test plant data, make
 * operations fail and count writes or reloads. The first two fixtures drive a store directly,
 * while the last goes through creation and registration, where the service locator decides when
 * the store is ready. Store calls that return tasks are run to their end before the next step, so
 * the checks that follow see settled state.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/boot_stage.h"
#include "core/logs/app_log.h"
#include "core/prefs/preferences_registration.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/secure/stored_text_cipher.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace mirrow;

namespace {

// The fallback's whole map is a single secure item, found by this key together with the default
// service below.
const QString kCopyKey = QStringLiteral("SharedPreferences");
const QString kDefaultService = QString::fromLatin1(platform::SecureStorageOptions::kDefaultService);

// ---- over the platform's store ---------------------------------------------------------------------

class PlatformPreferences : public ::testing::Test {
protected:
    test::FakePlatform platform;
    // Built from the platform's preferences, so the platform member has to stay declared above it:
    // members are initialised in declaration order.
    app::PreferencesStore store{platform.preferences};
};

TEST_F(PlatformPreferences, EveryKindReadsBackAsItself)
{
    EXPECT_TRUE(test::runTask(store.prefsSetString("host", "https://api.example.test")));
    EXPECT_TRUE(test::runTask(store.prefsSetBool("privacyPolicyAgreed", true)));
    // This is 2^53 + 1, which a double cannot hold: a detour through one would read back as
    // 9007199254740992.
    EXPECT_TRUE(test::runTask(store.prefsSetInt("routeModePopupCount", 9007199254740993LL)));
    EXPECT_TRUE(test::runTask(store.saveBookmarks({"https://a.test", "https://b.test"})));

    EXPECT_EQ(store.prefsGetString("host"), QString("https://api.example.test"));
    EXPECT_EQ(store.prefsGetBool("privacyPolicyAgreed"), true);
    EXPECT_EQ(store.prefsGetInt("routeModePopupCount"), 9007199254740993LL);
    EXPECT_EQ(store.prefsGetStringList("bookmarks"), (QStringList{"https://a.test", "https://b.test"}));
    EXPECT_EQ(store.prefsGetKeys(), (QSet<QString>{"host", "privacyPolicyAgreed", "routeModePopupCount", "bookmarks"}));
    // Reading back through the store would not show a bool saved as text or as a number, so the
    // type is checked where the platform holds it.
    EXPECT_EQ(platform.preferences->values.value("privacyPolicyAgreed").typeId(), QMetaType::Bool);
    EXPECT_FALSE(store.prefsGetString("absent"));
    EXPECT_FALSE(store.prefsContainsKey("absent"));

    EXPECT_TRUE(test::runTask(store.removePreference("host")));
    EXPECT_FALSE(store.prefsContainsKey("host"));
    EXPECT_TRUE(platform.secureStorage->items.isEmpty()) << "no secure copy while the platform store serves";
}

// A value of another kind throws, unlike an absent key, which reads as an empty optional. A caller
// can therefore tell a wrong kind from a missing value.
TEST_F(PlatformPreferences, AReadOfAnotherKindRaises)
{
    test::runTask(store.prefsSetBool("guest", true));
    test::runTask(store.prefsSetString("langCode", "en"));
    test::runTask(store.prefsSetInt("homeNoticePopupCount", 2));
    EXPECT_THROW(store.prefsGetString("guest"), app::PreferenceKindError);
    EXPECT_THROW(store.prefsGetInt("guest"), app::PreferenceKindError);
    EXPECT_THROW(store.prefsGetBool("langCode"), app::PreferenceKindError);
    EXPECT_THROW(store.prefsGetStringList("langCode"), app::PreferenceKindError);
    EXPECT_THROW(store.prefsGetString("homeNoticePopupCount"), app::PreferenceKindError);
}

TEST_F(PlatformPreferences, WriteFailuresAreReportedAndReloadGoesToThePlatform)
{
    platform.preferences->failWrites = true;
    EXPECT_FALSE(test::runTask(store.prefsSetString("k", "v")));
    // With true the platform's reload is skipped and the count stays 0; the plain call further
    // down brings it to 1.
    test::runTask(store.reloadPreferences(true));
    EXPECT_EQ(platform.preferences->reloads, 0);
    test::runTask(store.reloadPreferences());
    EXPECT_EQ(platform.preferences->reloads, 1);
}

// ---- without the platform's store ------------------------------------------------------------------

class FallbackPreferences : public ::testing::Test {
protected:
    // The copy as it is stored: decrypted and decoded.
    QJsonObject storedCopy() const
    {
        const auto stored = platform.secureStorage->stored(kDefaultService, kCopyKey);
        // Nothing stored gives the same empty object as a stored {}, so a test that must tell them
        // apart has to look at the item itself.
        if (!stored)
            return {};
        return QJsonDocument::fromJson(app::decryptStoredText(*stored).toUtf8()).object();
    }

    void putCopy(const QString &plain)
    {
        // Goes around the store and takes any text, so a test can plant a copy the store itself
        // would not write, such as broken JSON.
        platform.secureStorage->items.insert({kDefaultService, kCopyKey}, app::encryptForStorage(plain));
    }

    test::FakePlatform platform;
    // Default-constructed, so it has no platform preferences and takes the fallback path. Declared
    // after the platform, it is also destroyed before it.
    app::PreferencesStore store;
};

TEST_F(FallbackPreferences, EmptyAtFirstAndTheFirstWriteStoresExactlyThatKey)
{
    test::runTask(store.reloadPreferences(true));
    EXPECT_FALSE(store.usesPlatformStore());
    EXPECT_FALSE(store.prefsGetString("langCode"));
    EXPECT_TRUE(store.prefsGetKeys().isEmpty());

    EXPECT_TRUE(test::runTask(store.prefsSetString("langCode", "zh_hans")));
    EXPECT_EQ(store.prefsGetString("langCode"), QString("zh_hans"));
    // The whole object is compared, so an extra bookkeeping key in the copy would fail here too.
    EXPECT_EQ(storedCopy(), (QJsonObject{{"langCode", "zh_hans"}}));

    test::runTask(store.prefsSetBool("guest", true));
    test::runTask(store.prefsSetInt("planDiffPopupCount", 3));
    test::runTask(store.saveBookmarks({"https://a.test"}));
    // Each write saves the whole map: after three more writes the copy holds all four keys, not
    // just the last one.
    EXPECT_EQ(storedCopy(), (QJsonObject{{"langCode", "zh_hans"},
                                         {"guest", true},
                                         {"planDiffPopupCount", 3},
                                         {"bookmarks", QJsonArray{"https://a.test"}}}));
}

TEST_F(FallbackPreferences, RemovingAMissingKeyStillRewritesTheCopy)
{
    test::runTask(store.prefsSetString("a", "1"));
    // The set above has already written the copy, so the removal is measured against this count
    // and must add exactly one write.
    const int writesBefore = platform.secureStorage->writes;
    EXPECT_TRUE(test::runTask(store.removePreference("missing")));
    EXPECT_EQ(platform.secureStorage->writes, writesBefore + 1);
    EXPECT_TRUE(test::runTask(store.removePreference("a")));
    EXPECT_EQ(storedCopy(), QJsonObject());
}

TEST_F(FallbackPreferences, ACopyThatIsNoObjectLeavesTheMapAsItWas)
{
    // An array, JSON that does not parse and a bare string: each decrypts well but yields no
    // object to load.
    for (const QString &plain : {QStringLiteral("[\"a\",\"b\"]"), QStringLiteral("{broken"), QStringLiteral("\"text\"")}) {
        putCopy(plain);
        test::runTask(store.reloadPreferences());
        EXPECT_TRUE(store.prefsGetKeys().isEmpty()) << plain.toStdString();
    }
    // This one goes wrong a step earlier, since the text was never encrypted. The reload must
    // still end without throwing.
    platform.secureStorage->items.insert({kDefaultService, kCopyKey}, QStringLiteral("not encrypted at all"));
    test::runTask(store.reloadPreferences());
    EXPECT_TRUE(store.prefsGetKeys().isEmpty());
}

TEST_F(FallbackPreferences, ALoadedCopyKeepsItsKindsAndTypesItsLists)
{
    putCopy(QStringLiteral(R"({"guest":true,"langCode":"en","routeModePopupCount":4,"hostList":["h1","h2"]})"));
    test::runTask(store.reloadPreferences());
    EXPECT_EQ(store.prefsGetBool("guest"), true);
    EXPECT_EQ(store.prefsGetInt("routeModePopupCount"), 4);
    EXPECT_THROW(store.prefsGetString("guest"), app::PreferenceKindError);

    // The loaded JSON array has to come back as a string list, even though nothing in this run
    // wrote it as one.
    auto hosts = store.prefsGetStringList("hostList");
    ASSERT_TRUE(hosts);
    EXPECT_EQ(*hosts, (QStringList{"h1", "h2"}));
    // Changing the returned list must not reach the store: the next read still gives h1 and h2.
    hosts->append("changed by the caller");
    EXPECT_EQ(store.prefsGetStringList("hostList"), (QStringList{"h1", "h2"}));
    EXPECT_EQ(storedCopy().value("hostList"), QJsonArray({"h1", "h2"})) << "the conversion is not persisted";
}

TEST_F(FallbackPreferences, AFailedCopyKeepsTheValueInMemory)
{
    platform.secureStorage->failures = -1;
    // A failed save returns false but does not roll the map back, so memory and the stored copy
    // can differ afterwards.
    EXPECT_FALSE(test::runTask(store.prefsSetString("k", "v")));
    EXPECT_EQ(store.prefsGetString("k"), QString("v"));
}

TEST_F(FallbackPreferences, TheCopyIsFoundAgainByTheFirstLoadOfTheNextStart)
{
    // Without a platform store, a start has no app id yet when it first loads; the copy lives where that
    // first load looks, whatever the app's secure store is called.
    platform::registry().remove<platform::Preferences>();
    auto &locator = app::ServiceLocator::instance();
    // The name differs from the default service on purpose. A store that saved its copy under the
    // registered service would lose it below, where the second start has no such registration.
    locator.registerSingleton(std::make_shared<app::SecureStore>(QStringLiteral("vesk_app_config_service")));
    auto first = test::runTask(app::createPreferencesStore());
    test::runTask(first->prefsSetBool("privacyPolicyAgreed", true));

    // Releasing the store and clearing the locator stand for the end of the process. Only the
    // fake's secure storage carries over, so the second store must load the value from there.
    first.reset();
    locator.reset();
    auto second = test::runTask(app::createPreferencesStore());
    EXPECT_FALSE(second->usesPlatformStore());
    EXPECT_EQ(second->prefsGetBool("privacyPolicyAgreed"), true);
}

// ---- creation and registration ---------------------------------------------------------------------

class PreferencesRegistration : public ::testing::Test {
protected:
    QStringList logLines() const
    {
        QFile file(platform.supportDir.filePath("logs.txt"));
        // A missing log gives an empty list, which the caller notices because its marker is then
        // not found.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    test::FakePlatform platform;
};

TEST_F(PreferencesRegistration, UsesThePlatformStoreWhenItOpensElseTheFallback)
{
    auto withPlatform = test::runTask(app::createPreferencesStore());
    EXPECT_TRUE(withPlatform->usesPlatformStore());
    EXPECT_EQ(test::runTask(app::createPreferencesStore()), withPlatform) << "one store per context";

    // The shared store has to be released first; while it is held, creation returns that same
    // object and the failing open would not be tried.
    withPlatform.reset();
    platform.preferences->failOpen = true;
    auto fallback = test::runTask(app::createPreferencesStore());
    EXPECT_FALSE(fallback->usesPlatformStore());
}

TEST_F(PreferencesRegistration, RegistersOnceThenReloadsThroughTheStages)
{
    auto &locator = app::ServiceLocator::instance();
    // Opened before registration so that the markers searched for below end up in the file.
    app::AppLog::open(platform.supportDir.path());
    test::runTask(app::registerPreferences());
    EXPECT_EQ(app::BootStage::text(), "3.0");
    test::runTask(locator.ready<app::PreferencesStore>());
    auto registered = locator.get<app::PreferencesStore>();
    EXPECT_EQ(platform.preferences->reloads, 0) << "the first load skips the platform's reload";

    // The second call keeps the registered object and reloads it, which is why the pointer is
    // compared and the reload count goes from 0 to 1.
    test::runTask(app::registerPreferences());
    EXPECT_EQ(app::BootStage::text(), "6.0");
    EXPECT_EQ(locator.get<app::PreferencesStore>(), registered);
    EXPECT_EQ(platform.preferences->reloads, 1);
    const QString log = logLines().join('\n');
    const auto marker = log.indexOf("Ir:S");
    ASSERT_GE(marker, 0) << log.toStdString();
    // The search starts at the first marker, so this checks order as well as presence. The two
    // texts cannot be confused, as neither contains the other.
    EXPECT_GT(log.indexOf("Irc:S", marker), marker);
}

TEST_F(PreferencesRegistration, TheSecureStoreIsCreatedOnlyAfterTheFirstLoad)
{
    // Without the platform store the first load reads the secure copy, which names the app id.
    platform::registry().remove<platform::Preferences>();
    platform.secureStorage->items.insert({kDefaultService, kCopyKey},
                                         app::encryptForStorage(QStringLiteral(R"({"app":"partner"})")));
    auto &locator = app::ServiceLocator::instance();
    // Recorded inside the factory, because once everything is ready the preferences would look
    // loaded even if the secure store had been created too early.
    bool secureCreated = false;
    bool prefsReadyWhenCreated = false;
    std::optional<QString> appAtCreation;
    test::runTask(app::registerPreferences());
    // The dependency listed at the end holds the factory back until the preferences are ready. The
    // factory captures locals by reference, so it has to run before this test returns.
    locator.registerSingletonWithDependencies<app::SecureStore>(
        [&] {
            secureCreated = true;
            prefsReadyWhenCreated = locator.isReady<app::PreferencesStore>();
            appAtCreation = locator.get<app::PreferencesStore>()->prefsGetString("app");
            return std::make_shared<app::SecureStore>(QStringLiteral("partner_app_config_service"));
        },
        {app::serviceKey<app::PreferencesStore>()});
    test::runTask(locator.allReady());
    EXPECT_TRUE(secureCreated);
    EXPECT_TRUE(prefsReadyWhenCreated);
    EXPECT_EQ(appAtCreation, QString("partner")) << "the store was created after the copy was loaded";
}

}  // namespace
