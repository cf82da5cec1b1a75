/*
 * Tests the model that holds the app's language, texts and chosen country. A model starts from a
 * forced, stored or system language, merges the built-in texts with those a refresh brings and
 * looks them up by key. A switch of language updates the stored value, the analytics parameters
 * and the window title, and starts the dependent refreshes. The models a test makes share one
 * preferences store, so what one stores is seen by the next. Fakes stand in for the platform, the
 * service and the fetch marks.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "api/api_exception.h"
#include "api/endpoints/endpoint_reply.h"
#include "core/analytics/analytics_service.h"
#include "core/app_error.h"
#include "core/boot_stage.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "observability/locale_fakes.h"
#include "observability/observability_fakes.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/case_names.h"

using namespace mirrow;
using app::LocaleModel;

namespace {

class LocaleModelTest : public ::testing::Test {
protected:
    // The service is registered before a test makes its model, because tests read back the
    // parameters the model sets on it. Each test registers a service of its own in the one shared
    // locator, which is why reassignment has to be allowed.
    void SetUp() override
    {
        test::runTask(app::initAnalyticsPlatform());
        analytics = std::make_shared<app::AnalyticsService>();
        auto &locator = app::ServiceLocator::instance();
        locator.setAllowReassignment(true);
        locator.registerSingleton(analytics);
    }

    std::unique_ptr<LocaleModel> makeModel(std::optional<QString> forced = std::nullopt,
                                           QString systemLocale = QStringLiteral("en_US"),
                                           QString installSource = QStringLiteral("mirrow"))
    {
        // The language is settled by the options alone; the fake source and marks are attached
        // afterwards, before the test can start a refresh.
        auto model = std::make_unique<LocaleModel>(LocaleModel::Options{forced, prefs, systemLocale, installSource});
        model->setTranslationSource(source);
        model->setSectionMarks(marks);
        return model;
    }

    // Runs the write to its end, so a model made on the next line already finds the value.
    void store(const QString &key, const QString &value) { test::runTask(prefs->prefsSetString(key, value)); }
    std::optional<QString> stored(const QString &key)
    {
        // Lets queued work run first, so that a write the model started without waiting for it can
        // finish before the value is read.
        QCoreApplication::processEvents();
        return prefs->prefsGetString(key);
    }

    // Declared before prefs on purpose: members are built in the order of declaration, and prefs
    // takes platform.preferences.
    test::FakePlatform platform;
    std::shared_ptr<app::PreferencesStore> prefs = std::make_shared<app::PreferencesStore>(platform.preferences);
    std::shared_ptr<test::FakeTranslationSource> source = std::make_shared<test::FakeTranslationSource>();
    std::shared_ptr<test::FakeSectionMarks> marks = std::make_shared<test::FakeSectionMarks>();
    std::shared_ptr<app::AnalyticsService> analytics;
};

// One row of the start table. expectedStored is what langCode holds once the model has been made;
// nullopt there means that nothing may have been written.
struct StartCase {
    const char *name;
    std::optional<QString> storedLanguage;
    std::optional<QString> forced;
    const char *systemLocale;
    const char *expectedLanguage;
    std::optional<QString> expectedStored;
};

class StartLanguageTest : public LocaleModelTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLanguageTest, FollowsForcedThenStoredThenSystem)
{
    // The language has to agree in five places: the model, the app identity, the stored value, the
    // analytics parameters and the log attributes. The stored value is the one that may differ, as
    // on a first run.
    const StartCase c = GetParam();
    if (c.storedLanguage)
        store("langCode", *c.storedLanguage);
    auto model = makeModel(c.forced, c.systemLocale);
    EXPECT_EQ(model->language(), c.expectedLanguage) << c.name;
    EXPECT_EQ(app::AppIdentity::lang(), c.expectedLanguage) << c.name;
    EXPECT_EQ(stored("langCode"), c.expectedStored) << c.name;
    EXPECT_EQ(analytics->defaultParameters().value("lang_code"), c.expectedLanguage) << c.name;
    EXPECT_EQ(app::logAttributes().value("lang_code"), c.expectedLanguage) << c.name;
}

// In the first row fr is not a known language, so the system's Chinese decides and zh_hans
// replaces fr in the store. On a first run with nothing forced the result is used but not written:
// de_DE gives en, zh_CN gives zh_hans, and langCode stays unset after both.
INSTANTIATE_TEST_SUITE_P(
    Table, StartLanguageTest,
    ::testing::Values(
        StartCase{"unknown stored, Chinese system", QString("fr"), std::nullopt, "zh_Hant_TW", "zh_hans",
                  QString("zh_hans")},
        StartCase{"first run, German system", std::nullopt, std::nullopt, "de_DE", "en", std::nullopt},
        StartCase{"first run, Chinese system is not stored", std::nullopt, std::nullopt, "zh_CN", "zh_hans",
                  std::nullopt},
        StartCase{"forced on a first run is stored", std::nullopt, QString("zh_hans"), "en_US", "zh_hans",
                  QString("zh_hans")},
        StartCase{"forced wins over stored", QString("en"), QString("zh_hans"), "en_US", "zh_hans",
                  QString("zh_hans")},
        StartCase{"stored kept", QString("zh_hans"), std::nullopt, "en_US", "zh_hans", QString("zh_hans")}), testsupport::ByName{});

TEST_F(LocaleModelTest, BothBuiltInTablesLoadAndHoldTheSameKeys)
{
    auto model = makeModel();
    // The model is ready as soon as it exists, while the other language's table may arrive later
    // through the event loop; hence the wait on the next line.
    EXPECT_TRUE(model->ready().isSet());
    ASSERT_TRUE(test::spinUntil([&] { return model->tables().contains("zh_hans"); }));
    const auto en = model->tables().value("en");
    const auto zh = model->tables().value("zh_hans");
    EXPECT_FALSE(en.isEmpty());
    QStringList enKeys = en.keys(), zhKeys = zh.keys();
    enKeys.sort();
    zhKeys.sort();
    EXPECT_EQ(enKeys, zhKeys) << "every key needs a text in both languages";
    for (const char *key : {"unexpected_error", "not_applicable", "error_9500", "error_503_with_code"})
        EXPECT_TRUE(en.contains(key) && !en.value(key).isEmpty()) << key;
    // Different texts under the same key show that the two tables are not one table loaded twice.
    EXPECT_NE(en.value("unexpected_error"), zh.value("unexpected_error"));
}

// The keys the app's code asks for with no text of its own to fall back on: a literal key alone (or with
// placeholders only), either key of a literal choice, and the keys the code puts together from a prefix.
QSet<QString> keysAskedForWithoutFallback()
{
    // Matches a literal key followed by the closing parenthesis or by a comma and std::nullopt. A
    // call that passes a fallback text has something else after the comma and is left out. The
    // white space parts also match line breaks, so calls spread over several lines are found.
    const QRegularExpression literal(
        QStringLiteral(R"re(\btranslate\(\s*QStringLiteral\("([A-Za-z0-9_.]+)"\)\s*(?:\)|,\s*std::nullopt))re"));
    // Matches a call that picks its key with a question mark between two literals, and captures
    // both keys. The condition may contain no semicolon or parenthesis, which keeps a match from
    // running on into another statement.
    const QRegularExpression choice(QStringLiteral(
        R"re(\btranslate\([^;()]*\?\s*QStringLiteral\("([A-Za-z0-9_.]+)"\)\s*:\s*QStringLiteral\("([A-Za-z0-9_.]+)"\)\s*(?:\)|,\s*std::nullopt))re"));
    QSet<QString> keys;
    // Reads the sources while the test runs, so they must still be in the folder they had at build
    // time. The macro is joined to the path by the compiler and therefore has to be a string
    // literal.
    QDirIterator files(QStringLiteral(MIRROW_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = QString::fromUtf8(file.readAll());
        for (const QRegularExpression &pattern : {literal, choice})
            for (auto match = pattern.globalMatch(code); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                // Group 0 is the whole match, so the keys begin at group 1: one for the first
                // pattern, two for the second.
                for (int group = 1; group <= found.lastCapturedIndex(); ++group)
                    keys.insert(found.captured(group));
            }
    }
    // Put together from a prefix: the region refusals ("vip", "svip") and the reload results by mode.
    for (const char *prefix : {"vip", "svip"})
        for (const char *part : {"title", "msg", "button"})
            keys.insert(QStringLiteral("%1_location_not_allowed_%2").arg(QLatin1String(prefix), QLatin1String(part)));
    // Two modes and four parts give eight keys, from host_get_success_title to
    // brain_reset_failed_msg.
    for (const char *mode : {"host_get", "brain_reset"})
        for (const char *part : {"success_title", "success_msg", "failed_title", "failed_msg"})
            keys.insert(QStringLiteral("%1_%2").arg(QLatin1String(mode), QLatin1String(part)));
    return keys;
}

TEST_F(LocaleModelTest, EveryKeyAskedForWithoutFallbackHasATextInBothTables)
{
    const QSet<QString> keys = keysAskedForWithoutFallback();
    // With a wrong path or a pattern that no longer matches, just the keys put together from
    // prefixes would be left, and the test could pass without having looked at the code's own
    // keys.
    ASSERT_TRUE(keys.contains(QStringLiteral("share_and_earn"))) << "the code was read";
    auto model = makeModel();
    ASSERT_TRUE(test::spinUntil([&] { return model->tables().contains("zh_hans"); }));
    for (const char *language : {"en", "zh_hans"}) {
        const auto table = model->tables().value(language);
        QStringList missing;
        // A key the table lacks reads as an empty text, so missing keys and empty texts are
        // reported alike.
        for (const QString &key : keys)
            if (table.value(key).isEmpty())
                missing.append(key);
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << language << " lacks: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(TranslationTableFromJson, ReadsAnObjectOfTextsAndNothingElse)
{
    using Table = app::TranslationTable;
    struct Case {
        const char *name;
        QByteArray json;
        // nullopt means the input was refused, which is not the same as an empty table: an empty
        // object gives a table without entries, empty input gives no table.
        std::optional<Table> table;
    };
    // Bytes that are no UTF-8 are accepted and come out as QString::fromUtf8 converts them. In the
    // last case the object takes 12 bytes, followed by a zero byte and a brace. The length of 14
    // has to be given, or the array would end at the zero byte and hold a valid object.
    const Case cases[] = {
        {"texts", R"({"a": "one", "b": "two"})", Table{{"a", "one"}, {"b", "two"}}},
        {"empty object", " {} ", Table{}},
        {"escapes", R"({"k\"ey": "line\nnext \u4e2d \ud83d\ude00 \/"})",
         Table{{"k\"ey", QString::fromUtf8("line\nnext \u4e2d \U0001F600 /")}}},
        {"utf-8 texts", "{\"zh\": \"\xe4\xb8\xad\xe6\x96\x87\"}", Table{{"zh", QString::fromUtf8("\u4e2d\u6587")}}},
        {"bytes that are no utf-8", "{\"bad\": \"a\xff\"}", Table{{"bad", QString::fromUtf8("a\xff")}}},
        {"a key twice keeps the last", R"({"a": "one", "a": "two"})", Table{{"a", "two"}}},
        {"number", R"({"a": 1})", std::nullopt},
        {"null", R"({"a": null})", std::nullopt},
        {"nested object", R"({"a": {"b": "c"}})", std::nullopt},
        {"array", R"(["a"])", std::nullopt},
        {"text alone", R"("a")", std::nullopt},
        {"empty", "", std::nullopt},
        {"unfinished", R"({"a": "one")", std::nullopt},
        {"trailing bytes", R"({"a": "one"} x)", std::nullopt},
        {"zero byte inside", QByteArray("{\"a\": \"one\"}\0{", 14), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app::translationTableFromJson(c.json), c.table) << c.name;
}

// The other language's built-in table waits for the first screen, so whatever asks for that language earlier
// must still get its texts, at once and under the service's entries. The language is forced in each model:
// a model stores its language for the next one.
TEST_F(LocaleModelTest, OtherLanguageTextsAreThereWheneverAsked)
{
    const QString english = QStringLiteral("en"), chinese = QStringLiteral("zh_hans");
    // These models are forced to Chinese and so show its own texts, which serve as the reference
    // for the blocks below. The check after them makes sure that the English text differs, or the
    // comparisons would prove nothing.
    const QString chineseText = makeModel(chinese)->translate("unexpected_error");
    const QString chineseOther = makeModel(chinese)->translate("not_applicable");
    ASSERT_NE(makeModel(english)->translate("unexpected_error"), chineseText);
    {
        auto model = makeModel(english);
        // The source keeps this table for the rest of the test. The later blocks ask for
        // not_applicable, which it does not hold, so they still expect the built-in text.
        source->tables[chinese] = {{"unexpected_error", "From the service"}};
        test::runTask(model->refreshTranslations(chinese));
        EXPECT_EQ(model->translate("unexpected_error", std::nullopt, {}, chinese), "From the service")
            << "the service's text wins over the built-in one loaded after it";
        EXPECT_EQ(model->tables().value(chinese).value("not_applicable"), chineseOther)
            << "the built-in texts fill in the rest";
    }
    {
        auto model = makeModel(english);
        EXPECT_EQ(model->translate("not_applicable", std::nullopt, {}, chinese), chineseOther)
            << "a text asked for in the other language";
    }
    {
        auto model = makeModel(english);
        EXPECT_EQ(model->table(chinese).value("not_applicable"), chineseOther) << "the other language's table";
        EXPECT_EQ(model->table().value("not_applicable"), model->translate("not_applicable")) << "the shown one's";
    }
    {
        auto model = makeModel(english);
        // No event loop turn lies between the switch and the lookup, so the table has to be loaded
        // within the call if it is not there yet.
        model->setLanguage(chinese, nullptr);
        EXPECT_EQ(model->translate("not_applicable"), chineseOther) << "right after a switch";
        EXPECT_EQ(model->translateFirst({"no_such_key", "not_applicable"}), chineseOther);
    }
}

TEST_F(LocaleModelTest, TranslateFallsBackAndFillsPlaceholders)
{
    auto model = makeModel();
    // With neither a text nor a fallback, the key itself is the result.
    EXPECT_EQ(model->translate("no_such_key"), "no_such_key");
    EXPECT_EQ(model->translate("no_such_key", QString("About {{app}}")), "About {{app}}")
        << "a fallback is returned unfilled";

    // Tables passed in are used in place of the model's own, so the expected texts do not depend
    // on the built-in ones.
    const app::TranslationTables tables{{"en", {{"greeting", "Hello {{name}} on {{platform}} {{other}}"}, {"empty", ""}}}};
    // platform is filled in although the caller gives no value for it, and other, which has none,
    // stays as written. In the next call the caller's linux wins over that default.
    EXPECT_EQ(model->translate("greeting", std::nullopt, {{"name", "Ann"}}, std::nullopt, &tables),
              "Hello Ann on macos {{other}}");
    EXPECT_EQ(model->translate("greeting", std::nullopt, {{"name", "Ann"}, {"platform", "linux"}}, std::nullopt, &tables),
              "Hello Ann on linux {{other}}");
    EXPECT_EQ(model->translate("empty", QString("fallback"), {}, std::nullopt, &tables), "")
        << "an empty text is a value";
    EXPECT_EQ(model->translate("greeting", QString("x"), {}, QString("zh_hans"), &tables), "x")
        << "a language without a table counts as a missing value";
}

TEST_F(LocaleModelTest, TranslateFirstTakesTheFirstHeldKey)
{
    auto model = makeModel();
    const app::TranslationTables tables{{"en", {{"b", "B {{code}}"}, {"c", "C"}}}};
    // No text is held for a, so b decides: its code placeholder becomes 7, and c is passed over
    // although it has a text too.
    EXPECT_EQ(model->translateFirst({"a", "b", "c"}, std::nullopt, {{"code", "7"}}, &tables), "B 7");
    // When none of the keys is held, the last one is returned, unless there is a fallback, which
    // comes back unfilled. An empty list of keys gives an empty text.
    EXPECT_EQ(model->translateFirst({"x", "y"}, std::nullopt, {}, &tables), "y");
    EXPECT_EQ(model->translateFirst({"x", "y"}, QString("fb {{app}}"), {}, &tables), "fb {{app}}");
    EXPECT_EQ(model->translateFirst({}, std::nullopt, {}, &tables), "");
}

TEST_F(LocaleModelTest, AppDisplayNameComesFromTheInstallSourceKeysFirst)
{
    auto english = makeModel(QString("en"), "en_US", "partner|promo");
    // The install source is tried whole, then by its parts from left to right, and after those
    // come the two fixed names.
    EXPECT_EQ(english->appNameKeys(),
              (QStringList{"app_name_partner|promo", "app_name_partner", "app_name_promo", "app_name_mirrow",
                           "app_name_vesk"}));
    EXPECT_EQ(english->appDisplayName(), "MirrowVPN");

    // Both names now have a text from the service. app_name_promo stands before app_name_vesk in
    // the list, so Promo VPN is shown whatever the order in the table.
    source->tables["en"] = {{"app_name_vesk", "Vesk"}, {"app_name_promo", "Promo VPN"}};
    test::runTask(english->refreshTranslations());
    EXPECT_EQ(english->appDisplayName(), "Promo VPN");
    EXPECT_EQ(platform.window->title, "Promo VPN") << "the window title follows the table";

    // The service's names were given for English alone, so this model shows its built-in name.
    auto chinese = makeModel(QString("zh_hans"));
    EXPECT_EQ(chinese->appDisplayName(), "Mirrow加速器");
}

TEST_F(LocaleModelTest, ServerTableWinsOverTheBuiltInOneWhateverTheOrder)
{
    auto model = makeModel();
    source->tables["en"] = {{"unexpected_error", "From the service"}, {"server_only", "S"}};
    test::runTask(model->refreshTranslations());
    EXPECT_EQ(model->serverTables().value("en").value("server_only"), "S");

    // Loads the built-in texts after the service's, the order in which a plain overwrite would
    // lose the service's text. The merge has to keep server entries on top and still add the keys
    // the server did not send.
    test::runTask(model->loadBuiltInTranslations("en"));
    EXPECT_EQ(model->translate("unexpected_error"), "From the service");
    EXPECT_EQ(model->translate("server_only"), "S");
    EXPECT_FALSE(model->translate("not_applicable").isEmpty()) << "built-in keys stay";
}

TEST_F(LocaleModelTest, RefreshFetchesOnlyWhenDueAndOneAtATime)
{
    auto model = makeModel();
    QSignalSpy changed(model.get(), &app::Listenable::changed);
    source->tables["en"] = {{"k", "v"}};
    // The gate holds the first fetch inside the fake, so that the second refresh arrives while the
    // section is still marked as in flight.
    source->gate.emplace();

    // The refresh runs as far as the gate within this call, so the mark can be checked without
    // turning the event loop.
    auto first = model->refreshTranslations();
    EXPECT_TRUE(marks->isInFlight("translation"));
    test::runTask(model->refreshTranslations());
    EXPECT_EQ(source->requested.size(), 1) << "a refresh while one is in flight is skipped";
    EXPECT_TRUE(model->translationsReady().isSet()) << "the skipped refresh ends the wait too";

    source->gate->set();
    ASSERT_TRUE(test::spinUntil([&] { return !marks->isInFlight("translation"); }));
    EXPECT_EQ(model->translate("k"), "v");
    EXPECT_TRUE(marks->fetched.contains("translation/en"));
    EXPECT_GE(changed.count(), 1);

    // Without the gate later fetches run straight through. The next refresh is then stopped by the
    // fetched mark alone, not by one in flight.
    source->gate.reset();
    test::runTask(model->refreshTranslations());
    EXPECT_EQ(source->requested.size(), 1) << "fetched in this language: not due";
    // Marks are kept for each pair of section and language, so translation/en does not cover
    // zh_hans and this fetch is due.
    test::runTask(model->refreshTranslations(QString("zh_hans")));
    EXPECT_EQ(source->requested, (QStringList{"en", "zh_hans"}));
}

TEST_F(LocaleModelTest, FirstRefreshCompletesTranslationsReadyOnceEvenOnFailure)
{
    auto model = makeModel();
    int firstReadyCalls = 0;
    model->hooks().translationsFirstReady = [&] { ++firstReadyCalls; };
    // The failure is raised inside the fetch. The refresh has to absorb it, clear the in-flight
    // mark and release those waiting for the texts; a mark left behind would block later
    // refreshes.
    source->failure = std::make_exception_ptr(app::AppError("boom"));
    test::runTask(model->refreshTranslations());
    EXPECT_TRUE(model->translationsReady().isSet());
    EXPECT_FALSE(marks->isInFlight("translation"));
    EXPECT_TRUE(model->serverTables().isEmpty());
    // The first refresh has already released those who wait, though it brought no texts, so this
    // one must not call the hook again.
    test::runTask(model->refreshTranslations());
    EXPECT_EQ(firstReadyCalls, 1);
}

TEST_F(LocaleModelTest, InvalidSessionFailuresGoToTheSessionHandler)
{
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool handled;
    };
    // Two rows count as an invalid session: an ApiException whose message is exactly invalid
    // token, and a MessageException that reads invalid user. A longer message and a plain AppError
    // that merely contains the words do not.
    const Case cases[] = {
        {"service message", std::make_exception_ptr(app::ApiException(std::nullopt, QStringLiteral("invalid token"), QStringLiteral("401"))), true},
        {"refusal text", std::make_exception_ptr(app::MessageException(QStringLiteral("invalid user"))), true},
        {"text that only mentions it", std::make_exception_ptr(app::AppError("ApiException: invalid token")), false},
        {"longer service message",
         std::make_exception_ptr(app::ApiException(std::nullopt, QStringLiteral("invalid token or device"), std::nullopt)), false},
        {"other failure", std::make_exception_ptr(app::AppError("network down")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New marks for each case, so that nothing left by the case before can make the refresh
        // skip its fetch. makeModel picks them up from the member, so this has to come first.
        marks = std::make_shared<test::FakeSectionMarks>();
        auto model = makeModel();
        int handled = 0;
        model->hooks().handleInvalidSession = [&](std::exception_ptr, const app::LocaleErrorCallback &) {
            ++handled;
            return true;
        };
        source->failure = c.failure;
        test::runTask(model->refreshTranslations());
        EXPECT_EQ(handled, c.handled ? 1 : 0);
    }
}

TEST_F(LocaleModelTest, ErrorWithoutMessageBecomesTheUnexpectedErrorText)
{
    auto model = makeModel();
    std::exception_ptr received;
    // A thrown int is no std::exception and carries no message, so the callback has to receive an
    // error whose text is the translated one.
    model->handleLocaleModelError(std::make_exception_ptr(42), [&](std::exception_ptr error) { received = error; });
    ASSERT_TRUE(received);
    EXPECT_EQ(app::errorText(received), model->translate("unexpected_error"));

    bool called = false;
    model->handleLocaleModelError(std::make_exception_ptr(app::AppError("invalid user")),
                                  [&](std::exception_ptr) { called = true; });
    EXPECT_TRUE(called) << "without a mounted root screen the caller hears of it";
}

TEST_F(LocaleModelTest, SetLanguageSwitchesStoresAndStartsTheDependentRefreshes)
{
    auto model = makeModel();
    // The hooks just note that they ran, so the list shows the order in which the model calls
    // them.
    QStringList steps;
    model->hooks().refreshTrayMenu = [&] { steps.append("tray"); };
    model->hooks().applyCachedConfig = [&](const QString &language) { steps.append("cached " + language); };
    model->hooks().refreshConfig = [&]() -> QCoro::Task<> {
        steps.append("config");
        co_return;
    };
    model->hooks().refreshRegionNames = [&](QWidget *) { steps.append("regions"); };
    QSignalSpy changed(model.get(), &app::Listenable::changed);
    QString switchedTo;

    // The model already shows en, from the system locale with nothing stored, and fr is not
    // supported. Neither call may reach the callback, the hooks or the listeners.
    model->setLanguage("en", nullptr, [&](const QString &l) { switchedTo = l; });
    model->setLanguage("fr", nullptr, [&](const QString &l) { switchedTo = l; });
    EXPECT_TRUE(switchedTo.isEmpty());
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(changed.count(), 0);

    source->tables["zh_hans"] = {{"k", "值"}};
    model->setLanguage("zh_hans", nullptr, [&](const QString &l) { switchedTo = l; });
    EXPECT_EQ(switchedTo, "zh_hans");
    EXPECT_EQ(model->language(), "zh_hans");
    EXPECT_EQ(app::AppIdentity::lang(), "zh_hans");
    EXPECT_EQ(stored("langCode"), QString("zh_hans"));
    EXPECT_EQ(platform.window->title, "Mirrow加速器");
    EXPECT_EQ(analytics->defaultParameters().value("lang_code"), "zh_hans");
    // The service's texts for the new language come through an asynchronous refresh, so the test
    // waits for one of them before it looks at the later steps.
    ASSERT_TRUE(test::spinUntil([&] { return model->translate("k") == "值"; }));
    // The tray menu and the cached configuration come first, in that order, so the switch shows
    // before any fetch has ended. The configuration refresh follows, and the region names have to
    // be last.
    EXPECT_EQ(steps.mid(0, 2), (QStringList{"tray", "cached zh_hans"}));
    EXPECT_TRUE(steps.contains("config"));
    EXPECT_EQ(steps.last(), "regions");
    EXPECT_GE(changed.count(), 2) << "once at the switch, again after the configuration refresh";
}

TEST_F(LocaleModelTest, SwitchLanguageLogsTheEventEvenWhenNothingChanges)
{
    // switchLanguage takes no model and works on the shared instance. Forcing en as its start
    // language makes the first call ask for the language already shown, which has to be logged all
    // the same.
    app::AppGlobals::forcedLanguage() = QStringLiteral("en");
    app::switchLanguage(nullptr, "en");
    app::switchLanguage(nullptr, "zh_hans");
    auto events = test::recordingAnalytics();
    ASSERT_NE(events, nullptr);
    QStringList types;
    for (const auto &event : events->events)
        if (event.name == "lang_code_switch")
            types.append(event.parameters.value("type").toString());
    EXPECT_EQ(types, (QStringList{"en", "zh_hans"}));
    EXPECT_EQ(LocaleModel::instance().language(), "zh_hans");
}

// A stored text and the values it is split into: the country chosen, whether the choice follows
// detection, and the country detected.
struct CountryCase {
    std::optional<QString> storedText;
    const char *chosen;
    bool automatic;
    const char *detected;
};

class CountryChoiceTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(CountryChoiceTest, ReadsTheStoredText)
{
    const CountryCase c = GetParam();
    const auto choice = app::CountryChoice::fromStored(c.storedText);
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(choice.automatic, c.automatic);
    EXPECT_EQ(choice.detected, c.detected);
}

// jp_us is jp chosen by hand with us detected. In jp_auto the detected country is taken to be the
// chosen one, so both read jp. Without an underscore the text counts as a manual choice with
// nothing detected, and with nothing stored the result is the same as for _auto.
INSTANTIATE_TEST_SUITE_P(Table, CountryChoiceTest,
                         ::testing::Values(CountryCase{std::nullopt, "", true, ""},
                                           CountryCase{QString("_auto"), "", true, ""},
                                           CountryCase{QString("jp_us"), "jp", false, "us"},
                                           CountryCase{QString("jp_auto"), "jp", true, "jp"},
                                           CountryCase{QString("jp"), "jp", false, ""}),
    testsupport::namedBy([](const CountryCase &c) { return c.storedText ? c.storedText->toStdString() : std::string("none"); }));

TEST_F(LocaleModelTest, DetectedCountryFollowsIntoTheChoiceOnlyWhileAutomatic)
{
    auto model = makeModel();
    // Nothing is stored yet, so the choice is automatic: us becomes the chosen country too and is
    // written as us_auto. The node_list mark is forgotten, which makes that section due again.
    model->setDetectedCountry("us");
    EXPECT_EQ(model->chosenCountry(), "us");
    EXPECT_EQ(stored("countryCode"), QString("us_auto"));
    EXPECT_EQ(marks->forgotten, QStringList{"node_list"});
    EXPECT_EQ(analytics->defaultParameters().value("country"), "us");
    EXPECT_EQ(analytics->defaultParameters().value("country_manual"), "us");

    // jp_de means jp by hand with de detected. It has to be stored before the next model is made,
    // which then replaces the second part alone and writes jp_us.
    store("countryCode", "jp_de");
    auto manual = makeModel();
    // Both models share the marks, so the entry left by the first one has to go before the check
    // below.
    marks->forgotten.clear();
    manual->setDetectedCountry("us");
    EXPECT_EQ(manual->chosenCountry(), "jp");
    EXPECT_EQ(stored("countryCode"), QString("jp_us"));
    EXPECT_TRUE(marks->forgotten.isEmpty()) << "the node list stays as it is";
    EXPECT_EQ(app::logAttributes().value("country"), "us");

    // The switch sets the flag only (the country page adopts the detected country), once.
    int notified = 0;
    // Connected after the detection, so just the notifications caused by the flag are counted.
    QObject::connect(manual.get(), &app::Listenable::changed, [&] { ++notified; });
    manual->setCountryAutomatic(true);
    EXPECT_EQ(manual->chosenCountry(), "jp");
    // The chosen jp stays, while auto takes the place of the detected us in the stored text.
    EXPECT_EQ(stored("countryCode"), QString("jp_auto"));
    manual->setCountryAutomatic(true);
    EXPECT_EQ(notified, 1) << "an unchanged flag changes nothing";
}

TEST_F(LocaleModelTest, CountryNamesComeFromTheLocaleData)
{
    store("countryCode", "jp_auto");
    auto model = makeModel();
    EXPECT_EQ(model->countryDisplayName(QLocale(QLocale::English)), "Japan");
    // The name follows the locale passed in and not the model's language, which is English here.
    EXPECT_EQ(model->countryDisplayName(model->supportedLocales().at(1)), "日本");
    EXPECT_EQ(app::countryName("de", QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)), "德国");

    // No name is found for xx, so the model's own not_applicable text takes its place.
    model->setChosenCountry("xx");
    EXPECT_EQ(model->countryDisplayName(QLocale(QLocale::English)), model->translate("not_applicable"));
}

TEST(RegionCountryCode, TakesTheCodeBeforeTheFirstUnderscore)
{
    // The code comes back in lower case, and a text without an underscore is taken whole. With the
    // second argument set, tw becomes cn, while hk stays as it is.
    EXPECT_EQ(app::regionCountryCode("TW_taipei_2"), "tw");
    EXPECT_EQ(app::regionCountryCode("TW_taipei_2", true), "cn");
    EXPECT_EQ(app::regionCountryCode("us"), "us");
    EXPECT_EQ(app::regionCountryCode("hk_1", true), "hk");
}

TEST_F(LocaleModelTest, LocaleOfTheLanguageCarriesTheScript)
{
    auto model = makeModel(QString("zh_hans"));
    EXPECT_EQ(model->localeOf().language(), QLocale::Chinese);
    // The language alone would not tell simplified from traditional characters, so the script has
    // to be part of the locale.
    EXPECT_EQ(model->localeOf().script(), QLocale::SimplifiedHanScript);
    auto english = makeModel(QString("en"));
    EXPECT_EQ(english->localeOf().language(), QLocale::English);
}

TEST_F(LocaleModelTest, LocalizedValuePicksTheLanguageThenCn)
{
    // localizedValue takes no language of its own, so the one it goes by is set here for the whole
    // test.
    app::AppGlobals::forcedLanguage() = QStringLiteral("zh_hans");
    const QVariantMap both{{"en", "A"}, {"cn", "B"}};
    // There is no entry for zh_hans, so cn is used; with both present, as in the next call,
    // zh_hans wins. A map with en alone gives an empty text and not the English one.
    EXPECT_EQ(app::localizedValue(both), "B");
    EXPECT_EQ(app::localizedValue(QVariantMap{{"zh_hans", "C"}, {"cn", "B"}}), "C");
    EXPECT_EQ(app::localizedValue(QVariantMap{{"en", "A"}}), "");
    EXPECT_EQ(app::localizedValue(QVariant()), "");
    // A value that is no map is returned as its text, an invalid one as an empty text, and a JSON
    // object is read like a map.
    EXPECT_EQ(app::localizedValue(3), "3");
    EXPECT_EQ(app::localizedValue(QJsonDocument::fromJson(R"({"cn":"json"})").object()), "json");
}

}  // namespace
