/*
 * Takes a user model through the life of a session: status refresh, sign-out, deletion of device
 * tokens and the restart that follows. Most tests install a session holding tok-old, start one
 * task against the fixture's fake service, and then compare the model's user, the stored record,
 * the requests received and the in-flight marks. The scenario has to be set before the request it
 * is to answer. Effects that may come after a task has ended are awaited with spinUntil, while a
 * fixed wait comes before some checks that nothing was sent.
 */
#include "session_fixture.h"

#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"

namespace mirrow::test {
namespace {

using Answer = fake::SessionScenario::Answer;

// One answer to the status call and what it must leave behind. The token in the reply and the
// token expected afterwards are separate, because a refused reply or one without a token leaves
// the old token in place.
struct RefreshRow {
    const char *name;
    Answer answer;
    std::string replyToken;
    // What the callbacks saw, in order.
    QStringList events;
    // The session afterwards: its token, and whether it is signed in; empty token: the old one stays.
    QString token;
    bool signedIn;
    QString kind;
    // How often the tunnel is switched off. It is also the threshold the test waits for, so in a
    // row with 0 the condition holds from the start.
    int turnOffs;
};

// An answer of notFlow or notTime still counts as success: tok-fresh replaces tok-old and the user
// stays signed in, but the kind falls from vip to free_purchased and the tunnel goes off once. The
// three error rows leave tok-old, vip and the tunnel as they were.
const RefreshRow kRefreshRows[] = {
    {"ok", Answer::Ok, "tok-fresh", {"success"}, "tok-fresh", true, "vip", 0},
    {"okWithoutToken", Answer::Ok, "", {"success"}, "tok-old", true, "vip", 0},
    {"notFlow", Answer::NotFlow, "tok-fresh", {"success"}, "tok-fresh", true, "free_purchased", 1},
    {"notTime", Answer::NotTime, "tok-fresh", {"success"}, "tok-fresh", true, "free_purchased", 1},
    {"refused", Answer::Refused, "tok-fresh", {"error: account suspended"}, "tok-old", true, "vip", 0},
    // Without a mounted view tree there is no dialog: the session-ending error reaches the caller.
    {"uidZero", Answer::UidZero, "tok-fresh", {"error: invalid token"}, "tok-old", true, "vip", 0},
    {"invalidTokenError", Answer::InvalidTokenError, "tok-fresh", {"error: invalid token"}, "tok-old", true,
     "vip", 0},
};

class RefreshUser : public SessionTest, public ::testing::WithParamInterface<RefreshRow> {};

// Runs one refresh per row from the same start, a signed-in session with the tunnel up, so that a
// difference in the outcome comes from the answer alone.
TEST_P(RefreshUser, InstallsWhatTheServiceAcceptsAndReportsOnceInOrder)
{
    const RefreshRow &row = GetParam();
    setScenario([&](fake::SessionScenario &s) {
        s.answer = row.answer;
        s.replyToken = row.replyToken;
    });
    auto model = makeModel();
    model->setSession(signedInUser());
    // With the tunnel up there is something to switch off, so a row expecting 0 shows that it was
    // really left alone.
    neighbours.tunnelUp = true;

    FlowLog log;
    runTask(log.record(model->refreshUserStatus()));
    // The switch-off may come after the flow has ended, hence the wait. The condition also accepts
    // too many switch-offs; the exact comparison further down catches those.
    spinUntil([&] { return neighbours.turnOffs >= row.turnOffs; }, std::chrono::seconds(2));

    EXPECT_EQ(log.events, row.events);
    // Rows that end in an error may hand over no user, so this is checked only when there is one.
    if (log.user) {
        EXPECT_EQ(log.user->token, row.token) << "the answer is the installed session";
    }
    ASSERT_TRUE(model->user());
    EXPECT_EQ(model->user()->token, row.token);
    EXPECT_EQ(model->isSignedIn(), row.signedIn);
    EXPECT_EQ(model->userKind(), row.kind);
    EXPECT_EQ(neighbours.turnOffs, row.turnOffs);
    EXPECT_FALSE(api->marks().isInFlight("user_status")) << "the in-flight mark is always cleared";

    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.fields.textOf("token"), "tok-old") << "the session's token is sent";
    const std::optional<QJsonObject> stored = storedRecord();
    // setSession by itself writes nothing to storage, so a record found here comes from the
    // accepted answer. That is why the error rows can demand that there is none, although a
    // session is installed.
    if (row.events.last() == "success") {
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value("token").toString(), row.token);
    } else {
        EXPECT_FALSE(stored) << "a refused answer stores nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RefreshUser, ::testing::ValuesIn(kRefreshRows),
                         rowName<RefreshRow>);

// No session is installed first, so the token that arrives at the service can only be the one
// given in the options.
TEST_F(SessionTest, RefreshSendsItsOptionsAndMarksTheDeviceSection)
{
    auto model = makeModel();
    app::RefreshUserOptions options;
    options.token = "tok-given";
    options.devices = true;
    options.used = true;
    options.node = "Tokyo 1|vip";
    // This option is checked through its effect on the model: the kind becomes new and the user
    // counts as never having purchased.
    options.markNew = true;
    const std::optional<app::User> received = runTask(model->refreshUserStatus(std::move(options)));

    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.fields.textOf("token"), "tok-given");
    ASSERT_NE(call.fields.find("devices"), nullptr);
    EXPECT_TRUE(call.fields.find("devices")->asBool());
    EXPECT_TRUE(call.fields.find("used")->asBool());
    EXPECT_EQ(call.fields.textOf("node"), "Tokyo 1|vip");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->token, model->user()->token);
    EXPECT_EQ(model->userKind(), "new");
    EXPECT_TRUE(model->userNeverPurchased());
    // Asking for the devices stamps a section of its own besides user_status. Both stamps are
    // looked up under the app's language.
    EXPECT_TRUE(api->marks().fetchTime(app::AppIdentity::lang(), "user_status_device"));
    EXPECT_TRUE(api->marks().fetchTime(app::AppIdentity::lang(), "user_status"));
}

TEST_F(SessionTest, RefreshWithoutOptionalFieldsSendsOnlyTheToken)
{
    auto model = makeModel();
    runTask(model->refreshUser());
    const fake::FakeCall call = service.calls().back();
    // A null result means the field was left out of the request altogether, not sent as false or
    // as empty text.
    EXPECT_EQ(call.fields.find("devices"), nullptr);
    EXPECT_EQ(call.fields.find("used"), nullptr);
    EXPECT_EQ(call.fields.find("node"), nullptr);
    EXPECT_EQ(call.fields.textOf("token"), "");
}

// The first refresh makes the status recent. The second accepts an age of up to 60 seconds, so it
// is answered without a request, yet its caller still gets the one success event it waits for.
TEST_F(SessionTest, RecentRefreshWithMaxAgeStillReportsDoneOnce)
{
    auto model = makeModel();
    runTask(model->refreshUser());
    // Taken after the first refresh, so only the second one could raise the number.
    const size_t requests = service.callCount("/api/v3/user/get");

    FlowLog log;
    app::RefreshUserOptions options;
    options.maxAge = std::chrono::seconds(60);
    runTask(log.record(model->refreshUserStatus(std::move(options))));
    EXPECT_EQ(service.callCount("/api/v3/user/get"), requests) << "a fresh enough status is not fetched again";
    EXPECT_EQ(log.events, (QStringList{"success"}));
}

TEST_F(SessionTest, AModelDestroyedDuringARefreshDoesNotLeaveTheStatusInFlight)
{
    auto model = makeModel();
    model->setSession(signedInUser());
    FlowLog log;
    auto refresh = log.record(model->refreshUserStatus());
    // The mark is already set when the recording has started, which proves that the model is
    // destroyed in the middle of a request.
    ASSERT_TRUE(api->marks().isInFlight("user_status"));
    // The marks belong to the api client, which outlives the model, so the flow still has to clear
    // its mark after the model has gone.
    model.reset();
    ASSERT_TRUE(spinUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.events, QStringList{"dropped"});
    EXPECT_FALSE(api->marks().isInFlight("user_status")) << "later refreshes through the shared client still run";
}

// A status answer that comes after its session went (signed out, or deleted with the account) or was
// replaced is not installed: it speaks for a session that is no longer there.
TEST_F(SessionTest, AStatusAnswerForASessionThatWentIsDropped)
{
    auto model = makeModel();
    model->setSession(signedInUser());
    FlowLog log;
    auto refresh = log.record(model->refreshUserStatus());
    // Takes away the session the refresh was started for, so the late answer has nothing to be
    // installed on and the flow ends as dropped instead of as success or error.
    runTask(model->signOut());
    ASSERT_TRUE(spinUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.events, QStringList{"dropped"}) << "nothing to show for a session that went";
    EXPECT_FALSE(model->user().has_value());
    EXPECT_FALSE(storedRecord());
    EXPECT_FALSE(api->marks().isInFlight("user_status"));

    // Replaced while the request ran: the new session stays.
    model->setSession(signedInUser());
    auto again = model->refreshUser();
    app::User other = signedInUser(QStringLiteral("2002"));
    other.token = QStringLiteral("tok-other");
    model->setSession(other);
    // This refresh has no event log, so the cleared mark is the sign that its answer has been
    // dealt with. Checking the token earlier would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return !api->marks().isInFlight("user_status"); }));
    ASSERT_TRUE(model->user().has_value());
    EXPECT_EQ(model->user()->token, "tok-other");
}

// There is no earlier token to fall back on here, unlike in the okWithoutToken row, where tok-old
// is kept. The user is installed with an empty token, which neither counts as signed in nor
// reaches storage.
TEST_F(SessionTest, ReplyWithoutATokenNeverBecomesAStoredSession)
{
    setScenario([](fake::SessionScenario &s) { s.replyToken.clear(); });
    auto model = makeModel();
    runTask(model->refreshUser());
    ASSERT_TRUE(model->user());
    EXPECT_EQ(model->user()->token, "");
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_FALSE(storedRecord());
}

TEST_F(SessionTest, SignOutOnlineDropsTheSessionAndDeletesThisDevicesToken)
{
    auto model = makeModel();
    model->setSession(signedInUser());
    // Installing a session does not store it, so the record is written here and awaited. Otherwise
    // its absence at the end would say nothing about the sign-out.
    app::storeUserSecurely(*model->user());
    ASSERT_TRUE(spinUntil([&] { return storedRecord().has_value(); }));

    neighbours.tunnelUp = true;
    // Holds the switch-off open until the test sets the event, which makes the order visible: the
    // session goes first, then the token deletion is sent, and onDone comes last.
    neighbours.tunnelDown.emplace();
    bool done = false;
    int notifications = 0;
    QObject::connect(model.get(), &app::Listenable::changed, [&] { ++notifications; });
    app::SignOutOptions options;
    options.onDone = [&] { done = true; };
    // Detached instead of run to its end, because the sign-out cannot finish before the tunnel
    // event is set further down.
    app::detach(model->signOut(std::move(options)));

    EXPECT_FALSE(model->user()) << "the session goes at once";
    EXPECT_FALSE(app::HostRegistry::instance().sessionUser());
    ASSERT_TRUE(spinUntil([&] { return service.callCount("/api/v3/user/token/delete") == 1; }));
    EXPECT_FALSE(done) << "sign-out completes only once the tunnel is down";
    neighbours.tunnelDown->set();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_GE(notifications, 1);

    const fake::FakeCall deletion = service.calls().back();
    // The request carries the id and token of the session that was just dropped, so both must be
    // taken from it before it goes.
    EXPECT_EQ(deletion.fields.textOf("tid"), "17");
    EXPECT_EQ(deletion.fields.textOf("token"), "tok-old");
    EXPECT_TRUE(spinUntil([&] { return !storedRecord().has_value(); }));
    EXPECT_FALSE(model->user()) << "the deletion's answer does not bring the session back";
}

// A sign-out sends the token deletion when the host is confirmed, keepServerToken is off and the
// session has a token id. Each row takes away exactly one of these conditions.
struct SignOutRow {
    const char *name;
    bool hostConfirmed;
    bool keepServerToken;
    // When false, the token entry is removed from the session's data; the session token itself
    // stays.
    bool tokenId;
};

class SignOutWithoutDeletion : public SessionTest, public ::testing::WithParamInterface<SignOutRow> {};

TEST_P(SignOutWithoutDeletion, StillDropsTheLocalSession)
{
    const SignOutRow &row = GetParam();
    auto model = makeModel();
    app::User user = signedInUser();
    if (!row.tokenId)
        user.data.remove("token");
    model->setSession(user);
    app::storeUserSecurely(user);
    ASSERT_TRUE(spinUntil([&] { return storedRecord().has_value(); }));
    app::HostRegistry::instance().setHostConfirmed(row.hostConfirmed);

    bool done = false;
    app::SignOutOptions options;
    options.keepServerToken = row.keepServerToken;
    options.onDone = [&] { done = true; };
    runTask(model->signOut(std::move(options)));
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->user());
    EXPECT_TRUE(spinUntil([&] { return !storedRecord().has_value(); }));
    // Gives a request sent late the time to arrive, so that the zero is not just read too early.
    // In the offline row the deletion is still pending at this point, not given up.
    QTest::qWait(50);
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignOutWithoutDeletion,
                         ::testing::Values(SignOutRow{"offline", false, false, true},
                                           SignOutRow{"keepServerToken", true, true, true},
                                           SignOutRow{"noTokenId", true, false, false}),
                         rowName<SignOutRow>);

// Follows one deletion through two obstacles, first no confirmed host and then a status call in
// flight. The pending count stays at 1 until the request has gone out.
TEST_F(SessionTest, ASignOutsTokenDeletionThatCannotRunYetIsKeptAndSentOnceItCan)
{
    auto model = makeModel();
    model->setSession(signedInUser());
    app::HostRegistry::instance().setHostConfirmed(false);
    runTask(model->signOut());
    QTest::qWait(50);
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u) << "no host to send it to yet";
    EXPECT_EQ(model->pendingTokenDeletions(), 1);

    // A host, but a status call in flight: still kept.
    auto &marks = model->services().api->marks();
    // Set by hand in place of a real refresh, so the test decides how long the deletion has to
    // hold back.
    marks.setInFlight("user_status", true);
    app::HostRegistry::instance().setHostConfirmed(true);
    QTest::qWait(2500);
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u);
    EXPECT_EQ(model->pendingTokenDeletions(), 1);

    marks.setInFlight("user_status", false);
    // Nothing asks the model to try again: clearing the mark has to be enough for the deletion to
    // go out within the time allowed.
    ASSERT_TRUE(spinUntil([&] { return service.callCount("/api/v3/user/token/delete") == 1; }, std::chrono::seconds(20)));
    // The session was dropped long before this request, so its id and token must have been kept
    // with the pending deletion.
    const fake::FakeCall deletion = service.calls().back();
    EXPECT_EQ(deletion.fields.textOf("tid"), "17");
    EXPECT_EQ(deletion.fields.textOf("token"), "tok-old");
    EXPECT_EQ(model->pendingTokenDeletions(), 0);
    QTest::qWait(50);
    EXPECT_FALSE(model->user()) << "the deletion's answer does not bring the session back";
}

TEST_F(SessionTest, AdminSignOutKeepsOnlyTheRolesForTheNextStart)
{
    auto model = makeModel();
    app::User admin = signedInUser();
    admin.roles = {"admin"};
    admin.email = "root@example.com";
    model->setSession(admin);
    runTask(model->signOut());

    // For an admin the record is replaced, not removed, so the wait is for a copy with empty data
    // and not for a missing record.
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = storedRecord();
        return stored && stored->value("data").toObject().isEmpty();
    }));
    const QJsonObject stored = *storedRecord();
    EXPECT_EQ(stored.value("token").toString(), "") << "the kept copy never holds the token";
    EXPECT_TRUE(stored.value("uid").isNull());
    EXPECT_TRUE(stored.value("email").isNull());
    EXPECT_EQ(stored.value("roles").toArray(), QJsonArray{"admin"});

    // A second model on the same storage plays the next start. The roles come back as retained
    // roles only, without a user.
    auto restarted = makeModel();
    EXPECT_FALSE(restarted->user());
    EXPECT_EQ(restarted->retainedRoles(), QSet<QString>{"admin"});
}

// The refresh installs tok-1001 with two devices. In the deletion request tid names the token to
// delete while token is the session's own, and the device count then falls from 2 to 1.
TEST_F(SessionTest, DeletingAnotherDeviceKeepsTheSessionSignedIn)
{
    auto model = makeModel();
    runTask(model->refreshUser());
    ASSERT_EQ(model->user()->deviceCount, 2);

    app::DeleteDeviceTokenOptions options;
    options.tid = "18";
    const app::User returned = runTask(model->deleteDeviceToken(std::move(options)));

    EXPECT_FALSE(returned.token.isEmpty());
    EXPECT_EQ(model->user()->deviceCount, 1);
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_EQ(service.calls().back().fields.textOf("tid"), "18");
    EXPECT_EQ(service.calls().back().fields.textOf("token"), "tok-1001");
}

// Token deletion respects the same user_status mark as a refresh. A refused deletion must not
// clear a mark it did not set, or another status request could start beside the running one.
TEST_F(SessionTest, TokenDeletionDuringAStatusRefreshIsNotSentAndAnswersTheBusyText)
{
    auto model = makeModel();
    api->marks().setInFlight("user_status", true);
    app::DeleteDeviceTokenOptions options;
    options.tid = "18";
    // The caller is answered all the same, so its busy state can end.
    EXPECT_EQ(failureOf(model->deleteDeviceToken(std::move(options))), app::translate("request_in_progress"));
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u);
    EXPECT_TRUE(api->marks().isInFlight("user_status")) << "the running request's mark is left alone";
}

// A failed deletion passes on the service's own text and leaves both the session's token and the
// in-flight mark as if it had not been tried.
TEST_F(SessionTest, FailedTokenDeletionReportsTheServicesMessage)
{
    setScenario([](fake::SessionScenario &s) { s.deleteFails = true; });
    auto model = makeModel();
    model->setSession(signedInUser());
    app::DeleteDeviceTokenOptions options;
    options.tid = "18";
    EXPECT_EQ(failureOf(model->deleteDeviceToken(std::move(options))), "token delete failed");
    EXPECT_EQ(model->user()->token, "tok-old");
    EXPECT_FALSE(api->marks().isInFlight("user_status"));
}

// The text of a plain runtime_error is not shown to the user, so it is treated like a message
// without text, and both become the translated error.
TEST_F(SessionTest, ErrorsWithoutTextBecomeTheTranslatedUnexpectedError)
{
    auto model = makeModel();
    QStringList errors;
    app::UserModelErrorOptions options;
    options.onError = [&](std::exception_ptr error) { errors.append(app::errorMessageOf(error).value_or("<none>")); };
    model->handleUserModelError(std::make_exception_ptr(std::runtime_error("socket closed")), options);
    model->handleUserModelError(std::make_exception_ptr(app::MessageException(std::nullopt)), options);
    options.checkSession = false;
    model->handleUserModelError(std::make_exception_ptr(app::MessageException(std::nullopt)), options);
    const QString unexpected = app::translate("unexpected_error");
    EXPECT_EQ(errors, (QStringList{unexpected, unexpected, "<none>"}));
}

TEST_F(SessionTest, StoredSessionIsRestoredAndRefreshedFromTheService)
{
    // Written before the model is built, because the stored session is read during construction.
    runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(signedInUser())).toJson()), 5,
                             secure));
    auto model = makeModel();
    ASSERT_TRUE(model->isSignedIn());
    runTask(model->refreshUser());
    EXPECT_EQ(service.calls().back().fields.textOf("token"), "tok-old");
    EXPECT_EQ(model->user()->token, "tok-1001");
    EXPECT_EQ(model->user()->point, 12);
    // A record with tok-old is there from the start, so waiting for any record would succeed too
    // early. Only the new token shows that the refreshed session was written.
    EXPECT_TRUE(spinUntil([&] {
        const auto stored = storedRecord();
        return stored && stored->value("token").toString() == "tok-1001";
    }));
}

}  // namespace
}  // namespace mirrow::test
