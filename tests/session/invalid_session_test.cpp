/*
 * Runs the whole way from a refused request to the user being signed out, with the real router,
 * window and user model against a local fake service. SetUp signs a user in and then sets the
 * service to answer with an invalid token error. A test triggers a request, waits for the dialog,
 * closes it with its button, and checks the session, the page and the calls the service received.
 * Dialog and sign-out run on the event loop, so the tests wait with spinUntil(). The last test
 * enters by the translation errors instead of a request.
 */
#include "routing/router_fixture.h"

#include <QLabel>

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/hosts/host_registry.h"
#include "api/session/flow_failure.h"
#include "api/session/invalid_session.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "session_endpoints.h"
#include "session_fixture.h"

namespace mirrow::test {
namespace {

// The app's router and view tree with a user model that talks to the fake service.
class InvalidSessionTest : public RouterFixture {
protected:
    void SetUp() override
    {
        app::HostRegistry::instance().reset();
        startSessionService(service, endpoints, api);
        // An assertion that fails in startSessionService() returns only from that function, so the
        // failure is checked here before going on without a running service.
        ASSERT_FALSE(HasFatalFailure());
        auto &locator = app::ServiceLocator::instance();
        // The client and the secure store are registered ahead of RouterFixture::SetUp(), which
        // sets up the stores the user model comes from.
        locator.registerSingleton<app::ApiClient>(api);
        locator.registerSingleton<app::SecureStore>(
            std::make_shared<app::SecureStore>(QStringLiteral("test_app_config_service")));

        RouterFixture::SetUp();
        initialize();
        router->go("/");
        model = stores->read<app::UserModel>();
        // The model first reads a stored session. signIn() waits for that read to finish, so that
        // its result can't arrive later and replace the user set here.
        ASSERT_TRUE(spinUntil([&] { return model->sessionLoaded().isDone(); }));
        signIn();
        fake::SessionScenario scenario = endpoints->scenario();
        // Set last, once the start is over. It stays in force for the whole test, so every later
        // signIn() and refresh() is refused again.
        scenario.answer = fake::SessionScenario::Answer::InvalidTokenError;
        endpoints->setScenario(scenario);
    }

    void TearDown() override
    {
        // The window and the model go first, then the locator's and the fixture's references to
        // the client, and only then is the service stopped. An open client connection could
        // otherwise keep the service waiting.
        RouterFixture::TearDown();
        app::ServiceLocator::instance().reset();
        api.reset();
        service.stop();
        app::HostRegistry::instance().reset();
    }

    int dialogCount() const { return int(host->findChildren<QWidget *>("appDialog").size()); }

    // Refreshes the status; the errors that reach the caller and the answers are counted.
    void refresh()
    {
        // A new log for each call, added to running totals. doneCalls counts all events, errors
        // included, so a refresh that reports one error raises both counters by 1.
        FlowLog log;
        runTask(log.record(model->refreshUserStatus()));
        errorsReported += int(log.events.filter("error: ").size());
        doneCalls += int(log.events.size());
    }

    fake::FakeService service;
    std::shared_ptr<fake::SessionEndpointState> endpoints = std::make_shared<fake::SessionEndpointState>();
    std::shared_ptr<app::ApiClient> api;
    app::UserModel *model = nullptr;
    int errorsReported = 0;
    int doneCalls = 0;
};

TEST_F(InvalidSessionTest, RefusedSessionShowsOneDialogThenSignsOutAndStaysHome)
{
    ASSERT_TRUE(model->isSignedIn());
    refresh();
    refresh();
    ASSERT_TRUE(spinUntil([&] { return dialogCount() > 0; }));
    // One dialog is already up; the extra time gives a wrongly queued second one the chance to
    // appear before the count.
    QTest::qWait(50);
    EXPECT_EQ(dialogCount(), 1) << "a second refusal while the dialog is pending is dropped";
    // Both refreshes came back, yet neither handed its caller an error: the dialog takes over
    // telling the user.
    EXPECT_EQ(errorsReported, 0);
    EXPECT_EQ(doneCalls, 2);
    auto *title = host->findChild<QLabel *>("dialogTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), app::translate("device_logged_out_title", QStringLiteral("Signed out")));
    EXPECT_TRUE(model->isSignedIn()) << "the session ends when the dialog closes";

    click("popup_dismiss_button");
    // Closing the dialog only starts the sign-out. The flag clears when that has finished, so the
    // user must not be checked earlier.
    ASSERT_TRUE(spinUntil([&] { return !model->invalidSessionDialogShown(); }));
    EXPECT_FALSE(model->user());
    EXPECT_EQ(topName(), "home");
    EXPECT_EQ(dialogCount(), 0);
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u) << "the service dropped the token already";

    // The first refusal has been dealt with completely, so this one counts as new and not as a
    // repeat.
    signIn();
    refresh();
    EXPECT_TRUE(spinUntil([&] { return dialogCount() == 1; })) << "a later refusal shows the dialog again";
}

TEST_F(InvalidSessionTest, AFlowRefusedForTheSessionAnswersOnceAsDroppedAndTheDialogTellsTheUser)
{
    // Each caller hears once that it has nothing to show; the one dialog says why.
    QStringList answers;
    // This lambda is a coroutine and reaches answers and model through its captures. It must stay
    // alive until the task ends, which holds because runTask() finishes each call before the test
    // goes on.
    const auto removeDevice = [&]() -> QCoro::Task<> {
        app::DeleteDeviceTokenOptions options;
        options.tid = "18";
        try {
            co_await model->deleteDeviceToken(std::move(options));
            answers.append("removed");
        } catch (const app::FlowDropped &dropped) {
            // FlowDropped is caught ahead of the general handler, because it means the caller has
            // nothing to show. Any other exception would appear in the list as an error and fail
            // the comparison.
            answers.append(dropped.reason() == app::FlowDropped::Reason::SessionEnded ? "session ended" : "model gone");
        } catch (...) {
            answers.append("error: " + app::errorMessageOf(std::current_exception()).value_or("<none>"));
        }
    };
    runTask(removeDevice());
    runTask(removeDevice());
    EXPECT_EQ(answers, (QStringList{"session ended", "session ended"}));
    ASSERT_TRUE(spinUntil([&] { return dialogCount() > 0; }));
    QTest::qWait(50);
    EXPECT_EQ(dialogCount(), 1);
    // A mark left behind would make the status request look as if it were still running after the
    // refusals.
    EXPECT_FALSE(api->marks().isInFlight("user_status"));
}

TEST_F(InvalidSessionTest, ClosingTheDialogOnAnotherPageGoesHome)
{
    // Starts away from home, so that ending there proves a navigation took place. In the tests
    // that start at home this could not be seen.
    router->go("/faq");
    ASSERT_EQ(topName(), "faq");
    refresh();
    ASSERT_TRUE(spinUntil([&] { return dialogCount() == 1; }));
    click("popup_dismiss_button");
    ASSERT_TRUE(spinUntil([&] { return !model->invalidSessionDialogShown(); }));
    // Waited for separately, because the page may change only after the flag has cleared. The
    // message shows the top page and the shell's stack if it never does.
    EXPECT_TRUE(spinUntil([&] { return topName() == "home"; })) << topName().toStdString() << " " << shellStack().join(",").toStdString();
    EXPECT_FALSE(model->user());
}

TEST_F(InvalidSessionTest, GuestOnlyGetsTheError)
{
    app::User guest;
    guest.data = QJsonObject{{"status", "ok"}};
    guest.token = "guest-token";
    // A token alone does not make this user signed in. The refusal therefore goes to the caller as
    // an ordinary error, without a dialog, and the guest session stays in place.
    guest.uid = "0";
    model->setSession(guest);
    refresh();
    QTest::qWait(50);
    EXPECT_EQ(errorsReported, 1);
    EXPECT_EQ(dialogCount(), 0);
    EXPECT_TRUE(model->user()) << "nothing to sign out of";
}

// The translations' failures reach the same session end, but only for the exact texts.
TEST_F(InvalidSessionTest, TranslationFailuresEndTheSessionOnlyForTheExactTexts)
{
    struct Case {
        const char *message;
        bool endsSession;
    };
    // The match is on the full text and its case: an added ending or capital letters turn the same
    // words into an ordinary error that is only reported.
    const Case cases[] = {
        {"invalid user", true},
        {"invalid token", true},
        {"invalid token for this device", false},
        {"Invalid Token", false},
    };
    app::installInvalidSessionHandlers(model);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Repeated for each case, since a case that ends the session leaves no user for the next
        // one.
        signIn();
        ASSERT_TRUE(model->isSignedIn());
        bool reported = false;
        app::LocaleModel::instance().handleLocaleModelError(
            std::make_exception_ptr(app::ApiException(std::nullopt, QString::fromUtf8(c.message), std::nullopt)),
            [&](std::exception_ptr) { reported = true; });
        if (c.endsSession) {
            ASSERT_TRUE(spinUntil([&] { return dialogCount() == 1; }));
            EXPECT_FALSE(reported);
            click("popup_dismiss_button");
            ASSERT_TRUE(spinUntil([&] { return !model->invalidSessionDialogShown(); }));
            EXPECT_FALSE(model->user());
        } else {
            // Nothing is expected to happen here, so there is no condition to wait for; a short
            // wait gives an unwanted dialog time to show.
            QTest::qWait(20);
            EXPECT_TRUE(reported);
            EXPECT_EQ(dialogCount(), 0);
            EXPECT_TRUE(model->isSignedIn());
        }
    }
    // LocaleModel is shared by the process and outlives this test's model. The hook is emptied so
    // that a later translation error can't call into a model that is gone.
    app::LocaleModel::instance().hooks().handleInvalidSession = {};
}

}  // namespace
}  // namespace mirrow::test
