// Whether a check offers an update, how it is forced, and that "isUpdating" never stays set.
#include <gtest/gtest.h>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/navigation/dialog_presenter.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "support/case_names.h"
#include "support/fake_navigation.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/navigator_root_view.h"
#include "vpn/update/update_check.h"
#include "vpn/update/update_dialogs.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// Lets a table row spell its update info inline. A key given twice keeps the later value, because
// insert replaces.
QVariantMap updateMap(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, value);
    return map;
}

struct PolicyCase {
    bool usePolicy;
    const char *channel;
    const char *configured;
    const char *expected;
};

// The rows fix one rule: the configured value passes through unchanged only when the policy is
// used and the channel is "official". In the other rows the answer is "force", so {true, "seo",
// "check"} gives "force" although "check" is configured. An unset policy on the official channel
// stays empty.
class UpdatePolicyTable : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(UpdatePolicyTable, DecidesWhatTheCheckMayOffer)
{
    const auto &c = GetParam();
    EXPECT_EQ(app::updatePolicy(c.usePolicy, c.channel, c.configured), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Policies, UpdatePolicyTable,
                         ::testing::Values(PolicyCase{true, "official", "check", "check"},
                                           PolicyCase{true, "official", "force", "force"},
                                           PolicyCase{true, "official", "", ""},
                                           PolicyCase{true, "official", "never", "never"},
                                           PolicyCase{false, "official", "", "force"},
                                           PolicyCase{true, "seo", "", "force"},
                                           PolicyCase{true, "seo", "check", "force"}),
                         testsupport::namedBy([](const PolicyCase &c) {
                             // Builds the case name from the row itself, so the first row becomes
                             // "policy official check". An empty configured value is spelled
                             // "unset" to keep its row recognisable in the test output.
                             return std::string(c.usePolicy ? "policy" : "no_policy") + " " + c.channel + " "
                                    + (*c.configured ? c.configured : "unset");
                         }));

// One announcement judged against a fixed running version. The expected forced value is compared
// only when an offer is made, so it has no effect in rows with offered set to false.
struct OfferCase {
    const char *name;
    QVariantMap info;
    const char *policy;
    bool manual;
    bool offered;
    bool forced;
};

class UpdateOfferTable : public ::testing::TestWithParam<OfferCase> {};

TEST_P(UpdateOfferTable, ComparesTheAnnouncedVersionWithTheRunningOne)
{
    const auto &c = GetParam();
    const auto offer = app::evaluateUpdate(c.info, "3.2.0", c.policy, c.manual, "en");
    // An assertion and not an expectation, so a wrong offer ends the case before its forced flag
    // is looked at.
    ASSERT_EQ(offer.has_value(), c.offered);
    if (offer) {
        EXPECT_EQ(offer->forced, c.forced);
    }
}

// The running version is 3.2.0 throughout. "3.10.0" would sort before it as text, but part by part
// 10 is greater than 2, so it is offered. An update is forced only under "force" and only while
// the running version is below force_version; at 3.2.0 against 3.2.0 it is offered unforced. A
// manual check prefers manual_check_version and falls back to version when that is empty; an
// automatic one ignores it.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateOfferTable,
    ::testing::Values(
        OfferCase{"newer", updateMap({{"version", "3.3.0"}}), "check", false, true, false},
        OfferCase{"newerRevision", updateMap({{"version", "3.2.1"}}), "check", false, true, false},
        OfferCase{"equal", updateMap({{"version", "3.2.0"}}), "force", false, false, false},
        OfferCase{"older", updateMap({{"version", "3.1.9"}}), "force", true, false, false},
        OfferCase{"numbersNotText", updateMap({{"version", "3.10.0"}}), "check", false, true, false},
        OfferCase{"noPolicy", updateMap({{"version", "9.0.0"}}), "", false, false, false},
        OfferCase{"checkNeverForces", updateMap({{"version", "4.0.0"}, {"force_version", "4.0.0"}}), "check", false, true, false},
        OfferCase{"forceForces", updateMap({{"version", "4.0.0"}, {"force_version", "4.0.0"}}), "force", false, true, true},
        OfferCase{"forceOnlyWhenOlder", updateMap({{"version", "4.0.0"}, {"force_version", "3.2.0"}}), "force", false, true, false},
        OfferCase{"manualVersion", updateMap({{"version", "3.2.0"}, {"manual_check_version", "3.5.0"}}), "check", true, true, false},
        OfferCase{"manualFallsBack", updateMap({{"version", "3.5.0"}, {"manual_check_version", ""}}), "check", true, true, false},
        OfferCase{"automaticIgnoresManual", updateMap({{"version", "3.2.0"}, {"manual_check_version", "3.5.0"}}), "check", false, false, false},
        OfferCase{"nothingAnnounced", updateMap({}), "force", true, false, false}),
    [](const auto &i) { return std::string(i.param.name); });

TEST(UpdateAddress, TheManifestFollowsTheLanguageAndCarriesTheVersion)
{
    // The language goes into the file name ahead of ".json", but not for "en", and a package
    // address gets no language at all. The version joins with "?" or, where the address already
    // has a query as in the next case, with "&".
    EXPECT_EQ(app::updateDownloadAddress("https://dl.example/mac/manifest.json", "zh_hans", "4.0.0"),
              "https://dl.example/mac/manifest_zh_hans.json?v=4.0.0");
    EXPECT_EQ(app::updateDownloadAddress("https://dl.example/mac/manifest.json?c=1", "en", "4.0.0"),
              "https://dl.example/mac/manifest.json?c=1&v=4.0.0");
    EXPECT_EQ(app::updateDownloadAddress("https://dl.example/mirrow.pkg", "zh_hans", "4.0.0"),
              "https://dl.example/mirrow.pkg?v=4.0.0");
}

// Answers the prompts in turn; once the answers run out a prompt stays open.
class ScriptedPresenter final : public app::DialogPresenter {
public:
    QList<app::DialogRequest> shown;
    QList<QVariant> answers;
    // Every request is recorded, including one left open, so the size of the list counts prompts
    // and not answers. A scripted answer resolves the result before it is returned, so the caller
    // finds the prompt already closed.
    AsyncResult<QVariant> show(QWidget *, const app::DialogRequest &request) override
    {
        shown.append(request);
        AsyncResult<QVariant> result;
        if (!answers.isEmpty())
            result.resolve(answers.takeFirst());
        return result;
    }
};

// Notes what would be downloaded without fetching anything. The result is never resolved, so a
// check that waited for this dialog to close would not finish.
class RecordingDialogs final : public app::UpdateDialogs {
public:
    QStringList addresses;
    QList<bool> forced;
    AsyncResult<QVariant> showDownloadDialog(const QString &, const QString &address, bool f) override
    {
        addresses << address;
        forced << f;
        return {};  // stays open
    }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // Channel and remote configuration are process-wide, so each test sets them itself. The
    // channel has to be "official", since on another one the configured policy would be ignored in
    // favour of "force".
    void SetUp() override
    {
        test::runTask(app::LocaleModel::instance().loadBuiltInTranslations("en"));
        app::AppIdentity::setChannel("official");
        app::RemoteConfig::instance().reset();
        navigation.lendTo(root.get());
    }
    void TearDown() override
    {
        app::RemoteConfig::instance().reset();
    }
    // Puts the policy and the announcement in place as if they had been fetched. The isUpdating
    // flag is written as false along with them, so each announcement starts with no check under
    // way; updating() reads the same flag back.
    void announce(const QString &policy, QVariantMap update)
    {
        app::RemoteConfig::instance().replace({{"update_all_channel", policy}});
        update.insert("isUpdating", false);
        app::RemoteConfig::instance().derived().updateInfo = update;
    }
    static bool updating()
    {
        return app::RemoteConfig::instance().derived().updateInfo.value("isUpdating").toBool();
    }

    test::FakePlatform platform;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    // The prompts show on the app's root view through this test's presenter.
    test::FakeNavigation navigation{app::appRootView(), presenter.get()};
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    // The checks' configuration starts no dependents; their prompts go over the app's root view.
    app::ConfigRefresh config{app::noConfigDependents()};
    app::UpdateDependencies update() { return app::UpdateDependencies{app::appRootView(), config, *dialogs}; }
    // Held by pointer so that a test can take the navigator away in the middle of a check.
    std::unique_ptr<app::Navigator> root =
        std::make_unique<app::Navigator>(nullptr, &app::rootNavigatorKey(), QList<app::RouteObserver *>{});
};

TEST_F(UpdateCheckTest, TheAutomaticCheckUsesTheConfiguredPolicy)
{
    // Nothing configured: the automatic check offers nothing (it used to run as "force").
    announce("", updateMap({{"version", "9.0.0"}, {"url", "https://dl.example/m.pkg"}}));
    test::runTask(app::checkForUpdateAutomatically(update()));
    EXPECT_TRUE(presenter->shown.isEmpty());
    EXPECT_FALSE(updating());

    announce("check", updateMap({{"version", "9.0.0"}, {"url", "https://dl.example/m.pkg"}, {"message", "Faster"}}));
    // One answer accepts the prompt, which leads on to the download dialog; its address is the
    // announced one with "?v=9.0.0" appended.
    presenter->answers = {true};
    test::runTask(app::checkForUpdateAutomatically(update()));
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown[0].title, app::translate("update_title"));
    EXPECT_TRUE(presenter->shown[0].paragraphs[0].text.contains("9.0.0"));
    EXPECT_TRUE(presenter->shown[0].paragraphs[0].text.contains("Faster"));
    EXPECT_TRUE(presenter->shown[0].dismissible);
    ASSERT_EQ(dialogs->addresses, (QStringList{"https://dl.example/m.pkg?v=9.0.0"}));
    EXPECT_FALSE(updating()) << "the prompt has closed";
}

TEST_F(UpdateCheckTest, ACheckPromptCanBeDeclinedForGood)
{
    announce("check", updateMap({{"version", "4.0.0"}, {"force_version", "4.0.0"}}));
    // A null value is a prompt closed without accepting. force_version is announced as well, to
    // show that it has no force under the "check" policy.
    presenter->answers = {QVariant()};
    test::runTask(app::checkForUpdateAutomatically(update()));
    // Keeps the event loop running for 200 ms so that a repeated prompt would have time to appear
    // and raise the count.
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(presenter->shown.size(), 1) << "no re-check follows a declined, unforced update";
    EXPECT_FALSE(updating());
}

TEST_F(UpdateCheckTest, AForcedPromptComesBackAndCannotBeClosedBeside)
{
    announce("force", updateMap({{"version", "4.0.0"}, {"force_version", "4.0.0"}}));
    presenter->answers = {QVariant()};
    // Detached because this check does not end: the only answer closes the first prompt, and the
    // second one finds the list empty and stays open. Running it to completion here would block
    // the test.
    app::detach(app::checkForUpdate(update(), {.usePolicy = true, .refreshFirst = false, .manual = true}));
    ASSERT_TRUE(test::spinUntil([&] { return presenter->shown.size() == 2; }, 20s));
    EXPECT_FALSE(presenter->shown[0].dismissible);
    EXPECT_TRUE(updating()) << "the second prompt is open";
}

TEST_F(UpdateCheckTest, AManualCheckWithNothingNewSaysSo)
{
    announce("check", updateMap({{"version", "3.2.0"}}));
    // The "no update" notice is a prompt too and needs an answer, or the awaited check would not
    // return.
    presenter->answers = {true};
    test::runTask(app::checkForUpdate(update(), {.usePolicy = true, .refreshFirst = false, .manual = true}));
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_EQ(presenter->shown[0].title, app::translate("no_update_title"));
    EXPECT_FALSE(updating());
}

TEST_F(UpdateCheckTest, APageThatGoesAwayBeforeThePromptLeavesNoCheckRunning)
{
    announce("check", updateMap({{"version", "9.0.0"}}));
    bool done = false;
    // The dependencies and the flag are passed as parameters because a coroutine keeps its
    // parameters in its own frame. Captures would live in the temporary lambda, which is gone once
    // this statement ends, while the coroutine is still suspended.
    app::detach([](app::UpdateDependencies check, bool *finished) -> QCoro::Task<> {
        co_await app::checkForUpdateAutomatically(check);
        *finished = true;
    }(update(), &done));
    // The coroutine has already run up to its first suspension here, so the flag is set before the
    // navigator goes away.
    EXPECT_TRUE(updating());
    root.reset();  // during the automatic check's short wait before the prompt
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_TRUE(presenter->shown.isEmpty());
    EXPECT_FALSE(updating()) << "a later check must be able to run";
}

TEST_F(UpdateCheckTest, ASecondCheckWaitsForTheFirst)
{
    announce("check", updateMap({{"version", "9.0.0"}}));
    // No answers are scripted, so the first prompt stays open and keeps its check unfinished.
    app::detach(app::checkForUpdate(update(), {.usePolicy = true, .refreshFirst = false, .manual = true}));
    ASSERT_TRUE(test::spinUntil([&] { return presenter->shown.size() == 1; }));
    // The second check is run to its end while that prompt is still open: it returns without
    // showing a prompt of its own, and the count stays at 1.
    test::runTask(app::checkForUpdate(update(), {.usePolicy = true, .refreshFirst = false, .manual = true}));
    EXPECT_EQ(presenter->shown.size(), 1);
}

}  // namespace
