// Web contents, in-app messages, placements and the background job against the fake service.
#include "core/navigation/root_view.h"
#include "session/session_fixture.h"

#include <QThread>

#include "api/api_exception.h"
#include "api/content/content_placements.h"
#include "api/content/faq_top_sites.h"
#include "api/content/web_contents.h"
#include "api/messages/in_app_messages.h"
#include "background/background_scheduler.h"
#include "startup/background_wiring.h"
#include "config_endpoints.h"
#include "content_endpoints.h"
#include "core/config/config_schedule.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"

namespace mirrow::test {
namespace {

// The id is passed as JSON so that tests can send numbers as well as text. An empty created leaves
// "created_at" out entirely instead of sending an empty string.
fake::Json message(const fake::Json &id, const std::string &header, const std::string &created)
{
    fake::Json item = fake::Json::object({{"id", id}, {"message", fake::Json::object({{"header", fake::Json::string(header)}})}});
    if (!created.empty())
        item.set("created_at", fake::Json::string(created));
    return item;
}

class ContentTest : public SessionTest {
protected:
    // The language and the placements are process-wide, so they are set here and again in
    // TearDown: a test that switches the language or loads placements must not change what the
    // next one starts with. Many expectations look under "en" and rely on this.
    void SetUp() override
    {
        fake::addContentEndpoints(service, content);
        fake::addConfigEndpoints(service, config);
        SessionTest::SetUp();
        app::AppIdentity::setLang(QStringLiteral("en"));
        app::ContentPlacements::reset();
    }
    void TearDown() override
    {
        app::ContentPlacements::reset();
        app::AppIdentity::setLang(QStringLiteral("en"));
        SessionTest::TearDown();
    }

    void editContent(const std::function<void(fake::ContentScenario &)> &change) { content->edit(change); }

    // Gives one entry per web contents request, in the order the service recorded them, so a retry
    // shows up as a second entry. Calls to other endpoints are left out.
    std::vector<std::string> requestedLanguages() const
    {
        std::vector<std::string> languages;
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == "/api/v3/web-contents")
                languages.push_back(call.fields.textOf("content_language"));
        return languages;
    }

    // The state is shared with the endpoints registered on the service, so an edit made in the
    // middle of a test changes the next reply.
    std::shared_ptr<fake::ContentEndpointState> content = std::make_shared<fake::ContentEndpointState>();
    std::shared_ptr<fake::ConfigEndpointState> config = std::make_shared<fake::ConfigEndpointState>();
};

struct LanguageRow {
    const char *name;
    const char *language;
    // Language codes the service refuses as unknown.
    std::set<std::string> unknown;
    // The codes expected on the wire, in order; the length also pins how many requests were made.
    std::vector<std::string> requests;
    bool succeeds;
};

// "zh_hans" is sent as "zh-hans" first and, if that is unknown, once more as written. For "en" the
// two forms are the same, so a second request could not help and none is made.
const LanguageRow kLanguageRows[] = {
    {"hyphenFormKnown", "zh_hans", {}, {"zh-hans"}, true},
    {"retriedOnceAsWritten", "zh_hans", {"zh-hans"}, {"zh-hans", "zh_hans"}, true},
    {"bothFormsUnknown", "zh_hans", {"zh-hans", "zh_hans"}, {"zh-hans", "zh_hans"}, false},
    {"noUnderscoreNoRetry", "en", {"en"}, {"en"}, false},
};

class WebContentsLanguage : public ContentTest, public ::testing::WithParamInterface<LanguageRow> {};

TEST_P(WebContentsLanguage, SendsTheHyphenFormAndRetriesA404Once)
{
    const LanguageRow &row = GetParam();
    // The content is stored under both forms, so the row's unknown codes alone decide whether a
    // request succeeds.
    editContent([&](fake::ContentScenario &s) {
        s.unknownLanguages = row.unknown;
        s.contents["faq"]["zh_hans"] = {fake::Json::object({{"title", fake::Json::string("Q")}})};
        s.contents["faq"]["zh-hans"] = s.contents["faq"]["zh_hans"];
    });
    bool failed = false;
    // Just an ApiException counts as the expected failure; another exception type escapes and
    // fails the test.
    try {
        runTask(app::fetchWebContents(*api, row.language, "faq"));
    } catch (const app::ApiException &) {
        failed = true;
    }
    EXPECT_EQ(!failed, row.succeeds);
    EXPECT_EQ(requestedLanguages(), row.requests);
}

INSTANTIATE_TEST_SUITE_P(Languages, WebContentsLanguage, ::testing::ValuesIn(kLanguageRows), rowName<LanguageRow>);

TEST_F(ContentTest, ListSentAsTextIsReadAndAnUnreadableReplyKeepsTheFaq)
{
    app::LocaleModel &locale = app::LocaleModel::instance();
    // The contents are keyed by the code that is sent, so the model's current language is
    // converted to the hyphen form here. The results below are still looked up under the
    // unconverted language.
    const std::string form = QString(locale.language()).replace('_', '-').toStdString();
    editContent([&](fake::ContentScenario &s) {
        s.listAsText = true;
        s.contents["faq"][form] = {fake::Json::object({{"title", fake::Json::string("How?")},
                                                       {"field_category", fake::Json::string("Basics")}})};
    });
    runTask(app::refreshFaq(locale, true));
    ASSERT_EQ(locale.faqs().value(locale.language()).value("Basics").toList().size(), 1);

    editContent([](fake::ContentScenario &s) { s.brokenData = fake::Json::string("<html>maintenance</html>"); });
    runTask(app::refreshFaq(locale, true));
    // Proves that the second refresh really asked. Without this, the kept FAQ could simply mean
    // that no request was made.
    EXPECT_EQ(requestedLanguages().size(), 2u);
    EXPECT_EQ(locale.faqs().value(locale.language()).value("Basics").toList().size(), 1) << "the old FAQ stays";
    // The in-flight mark has to be cleared on the failing path as well as after a good reply.
    EXPECT_FALSE(api->marks().isInFlight("faq"));
}

TEST_F(ContentTest, MessagesAreNewestFirstAndReadMarksAreKeptPerUser)
{
    // The dates arrive out of order, one item has none, and the ids mix numbers and text, so
    // neither the sorting nor the id handling can pass by luck.
    editContent([](fake::ContentScenario &s) {
        s.messages = {message(fake::Json::number(17), "May 2", "2024-05-02 08:00:00"),
                      message(fake::Json::string("x"), "Undated", ""),
                      message(fake::Json::number(18), "May 3", "2024-05-03 08:00:00"),
                      fake::Json::object({{"id", fake::Json::number(19)}, {"message", fake::Json::string("plain")}})};
    });
    auto model = makeModel();
    model->setSession(signedInUser("1001"));
    runTask(app::refreshInAppMessages(*model));

    // This is a copy of the list, so its positions stay valid while the calls below change the
    // model.
    const QList<QJsonObject> stored = model->inAppMessages().value("en");
    QStringList titles;
    for (const QJsonObject &record : stored)
        titles.append(record.value("title").toString());
    EXPECT_EQ(titles, (QStringList{"May 3", "May 2", "Undated"})) << "an item whose message is text is dropped";
    EXPECT_EQ(stored.front().value("date").toString(), "2024-05-03T08:00:00.000Z") << "a time without zone is UTC";
    EXPECT_EQ(model->unreadInAppCount(), 3);

    QHash<QString, QJsonObject> pageMarks;
    // Position 1 is the "May 2" message with id 17, which takes the unread count from 3 to 2.
    runTask(app::markInAppMessageRead(*model, pageMarks, stored.at(1)));
    EXPECT_EQ(model->unreadInAppCount(), 2);
    // The stored value is one JSON object keyed first by user id and then by message id, which
    // keeps the marks of several users apart.
    const QJsonObject meta =
        QJsonDocument::fromJson(preferences->prefsGetString(app::kReadInAppMetaKey).value_or("").toUtf8()).object();
    EXPECT_TRUE(meta.value("1001").toObject().contains("17")) << "the numeric id is stored as text";

    // After the switch to uid 0, marking a message must leave the stored object as it was, with
    // the earlier user's marks intact.
    model->setSession(signedInUser("0"));
    QHash<QString, QJsonObject> guestMarks;
    runTask(app::markInAppMessageRead(*model, guestMarks, stored.at(0)));
    const QJsonObject after =
        QJsonDocument::fromJson(preferences->prefsGetString(app::kReadInAppMetaKey).value_or("").toUtf8()).object();
    EXPECT_EQ(after.keys(), QStringList{"1001"}) << "uid 0 writes nothing";
}

TEST_F(ContentTest, ARefreshStoresUnderTheLanguageItAskedFor)
{
    editContent([](fake::ContentScenario &s) { s.messages = {message(fake::Json::number(1), "Hi", "2024-05-02 08:00:00")}; });
    auto model = makeModel();
    model->setSession(signedInUser("1001"));
    // A QCoro task starts running when it is called, not when it is awaited. The request's
    // language is thus settled as "en" before the next line switches it; a refresh that read the
    // language again on completion would file English messages under "zh_hans".
    QCoro::Task<> running = app::refreshInAppMessages(*model);
    app::AppIdentity::setLang(QStringLiteral("zh_hans"));  // switched while the request is out
    runTask(std::move(running));
    EXPECT_EQ(model->inAppMessages().keys(), QStringList{"en"});
    // The fetch that just finished counts for "en" alone, so it must not make the list look fresh
    // in the new language.
    EXPECT_TRUE(api->needsRefresh("in_app_message")) << "the new language is still due";
}

TEST_F(ContentTest, ARefusedMessageListKeepsWhatWasShown)
{
    auto model = makeModel();
    model->setSession(signedInUser("1001"));
    editContent([](fake::ContentScenario &s) { s.messages = {message(fake::Json::number(1), "Hi", "")}; });
    runTask(app::refreshInAppMessages(*model));
    editContent([](fake::ContentScenario &s) { s.messagesRefusal = "xyz"; });
    // The first refresh left the list marked as fetched. Forgetting that makes the second one due,
    // so that it can meet the refusal instead of being skipped as fresh.
    app::MarkFetchedOptions forget;
    forget.forgetEverywhere = true;
    api->markFetched("in_app_message", forget);
    runTask(app::refreshInAppMessages(*model));
    EXPECT_EQ(model->inAppMessages().value("en").size(), 1);
}

TEST_F(ContentTest, PlacementsLoadPerPlacementAndAreNotFetchedAgainWhileFresh)
{
    // The region text is split at "|", so the first item is filed under both "home_footer" and
    // "launch". The second item, a video without a target, is not kept, which is why "home_footer"
    // holds one item and not two.
    editContent([](fake::ContentScenario &s) {
        s.contents["ads"]["en"] = {
            fake::Json::object({{"field_type", fake::Json::string("text")}, {"field_region", fake::Json::string("home_footer|launch")},
                                {"field_target", fake::Json::string("free")}}),
            fake::Json::object({{"field_type", fake::Json::string("video")}, {"field_region", fake::Json::string("home_footer")}})};
    });
    EXPECT_TRUE(runTask(app::ContentPlacements::refreshPlacements(app::noRootView())));
    const auto &items = app::ContentPlacements::placementItems().value("en");
    EXPECT_EQ(items.value("home_footer").size(), 1);
    EXPECT_EQ(items.value("launch").size(), 1);
    EXPECT_FALSE(runTask(app::ContentPlacements::refreshPlacements(app::noRootView())))
        << "loaded less than six hours ago";

    editContent([](fake::ContentScenario &s) { s.brokenData = fake::Json::string("oops"); });
    // Drops the fetched mark so that the next call is not turned away as fresh. Both a skipped
    // load and a failed one return false, so the result alone does not tell them apart.
    api->markFetched("ads", app::MarkFetchedOptions{true, {}, {}});
    EXPECT_FALSE(runTask(app::ContentPlacements::refreshPlacements(app::noRootView())));
    EXPECT_EQ(app::ContentPlacements::placementItems().value("en").value("home_footer").size(), 1)
        << "a failed load keeps the items";
}

// The job runs in a thread of its own with its own services; only stored values cross.
class BackgroundJobTest : public ContentTest {
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        // The job builds its own services and cannot be handed the fixture's client, so it learns
        // the address from the environment. The base setup has to come first because the address
        // is read from the service.
        qputenv("MIRROW_FAKE_SERVICE_URL", QByteArray::fromStdString(service.baseUrl()));
    }
    void TearDown() override
    {
        // The variable belongs to the whole process and would otherwise reach later tests.
        qunsetenv("MIRROW_FAKE_SERVICE_URL");
        ContentTest::TearDown();
    }

    // Runs one job to its end; true when it did not fail.
    bool runJob()
    {
        app::BackgroundScheduler scheduler(app::runBackgroundJobInThisContext, nullptr, std::chrono::hours(1));
        bool finished = false;
        bool failed = false;
        QObject::connect(&scheduler, &app::BackgroundScheduler::jobFinished, [&](bool jobFailed) {
            finished = true;
            failed = jobFailed;
        });
        EXPECT_TRUE(scheduler.runNow());
        // runNow returns while the job is still running, so the second call is refused, and the
        // outcome has to be waited for below.
        EXPECT_FALSE(scheduler.runNow()) << "never two jobs at once";
        EXPECT_TRUE(spinUntil([&] { return finished; }, std::chrono::seconds(60)));
        // A job that does not report within 60 seconds counts as failed too.
        return finished && !failed;
    }

    size_t configCalls() const { return service.callCount("/api/v3/configurations"); }
};

TEST_F(BackgroundJobTest, DueJobRefreshesInItsOwnContextAndRecordsTheRun)
{
    {
        // The service answers from the same state, so the change is made under its mutex. The
        // inner block releases the lock before the job sends its request.
        std::lock_guard lock(config->mutex);
        config->config = fake::Json::object({{"config_update_interval", fake::Json::string("20")}});
    }
    ASSERT_TRUE(runJob());
    ASSERT_EQ(configCalls(), 1u);
    // Picks the configuration request out of all recorded calls. The count of 1 asserted above
    // means the empty fallback is not reached.
    const fake::FakeCall call = [&] {
        for (const fake::FakeCall &c : service.calls())
            if (c.endpoint == "/api/v3/configurations")
                return c;
        return fake::FakeCall{};
    }();
    EXPECT_EQ(call.fields.textOf("state"), "bh") << "a background run in headless mode";
    EXPECT_FALSE(app::RemoteConfig::instance().contains("config_update_interval"))
        << "the UI context's configuration is its own";
    EXPECT_TRUE(platform.preferences->values.contains("backgroundLastRun")) << "the run is stored for the UI to see";
}

TEST_F(BackgroundJobTest, JobBeforeNextConfigOnlyRecordsItsRun)
{
    // The next fetch lies an hour ahead, so the job must make no configuration request. Its run is
    // still recorded, so a stored run does not imply that anything was fetched.
    platform.preferences->values.insert("nextConfig", app::nextConfigText(QDateTime::currentDateTimeUtc().addSecs(3600)));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(configCalls(), 0u);
    EXPECT_TRUE(platform.preferences->values.contains("backgroundLastRun"));
}

}  // namespace
}  // namespace mirrow::test
