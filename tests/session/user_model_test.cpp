/*
 * Checks the rules the user model applies to the session it holds: which fields decide the
 * signed-in state and the kind, what survives when a session is installed over another, and what a
 * stored copy may restore. Most tests install a user through setSession and read the result from
 * the model and from the counters of the fixture's neighbours, without asking the service. Stored
 * records and preference flags are put in place before the model is made, since a stored session
 * is installed during construction.
 */
#include "session_fixture.h"

#include "api/session/invalid_session.h"
#include "core/router/store_providers.h"

#include <QWidget>

namespace mirrow::test {
namespace {

// One session and the verdict on it. The signed-in state and the kind are checked separately,
// because free, free_purchased, new and vip users are all signed in, while guest and anonymous
// ones are not.
struct StatusRow {
    const char *name;
    // When false, no user is installed and the account columns of the row go unused.
    bool session;
    const char *uid;
    const char *userName;
    const char *token;
    const char *status;
    const char *reason;
    // Plan time left, counted from the moment the test runs; a negative value is a plan that has
    // ended. A month is 2592000000 ms, more than a 32-bit integer can hold.
    qint64 planLeftMs;
    bool newUser;
    // Tells apart the two kinds without a running plan: true gives free, false gives
    // free_purchased.
    bool neverPurchased;
    bool signedIn;
    const char *kind;
};

// Each row changes one thing from a paid, signed-in account with a month of plan left.
const qint64 kMonth = 30LL * 24 * 3600 * 1000;
// A missing uid, name or token, or a uid of 0, makes a guest, even with the new-user flag set. The
// status must be exactly ok, since OK is refused, but a fail for not time or not flow still leaves
// the user signed in and only takes the paid kind away. With 500 ms left the plan already counts
// as over, so a vip account becomes free.
const StatusRow kStatusRows[] = {
    {"noSession", false, "1", "ann", "t", "ok", "", kMonth, false, false, false, "anonymous"},
    {"paid", true, "1", "ann", "t", "ok", "", kMonth, false, false, true, "vip"},
    {"uidZero", true, "0", "ann", "t", "ok", "", kMonth, false, false, false, "guest"},
    {"noUid", true, "", "ann", "t", "ok", "", kMonth, false, false, false, "guest"},
    {"noName", true, "1", "", "t", "ok", "", kMonth, false, false, false, "guest"},
    {"noToken", true, "1", "ann", "", "ok", "", kMonth, false, false, false, "guest"},
    {"refused", true, "1", "ann", "t", "fail", "banned", kMonth, false, false, false, "guest"},
    {"statusOkUpperCase", true, "1", "ann", "t", "OK", "", kMonth, false, false, false, "guest"},
    {"notTime", true, "1", "ann", "t", "fail", "not time", kMonth, false, false, true, "free_purchased"},
    {"notFlowNeverBought", true, "1", "ann", "t", "fail", "not flow", kMonth, false, true, true, "free"},
    {"newUser", true, "1", "ann", "t", "ok", "", kMonth, true, false, true, "new"},
    {"newGuestIsGuest", true, "0", "ann", "t", "ok", "", kMonth, true, false, false, "guest"},
    {"planEndsInHalfASecond", true, "1", "ann", "t", "ok", "", 500, false, true, true, "free"},
    {"planEnded", true, "1", "ann", "t", "ok", "", -60000, false, false, true, "free_purchased"},
};

class StatusRules : public SessionTest, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(StatusRules, DecideSignedInAndKind)
{
    const StatusRow &row = GetParam();
    // A flag that is off is left out instead of being stored as false, which is also how the model
    // clears it.
    if (row.newUser)
        platform.preferences->values.insert("isNewUser", true);
    if (row.neverPurchased)
        platform.preferences->values.insert("userNeverPurchased", true);
    auto model = makeModel();
    if (row.session) {
        app::User user;
        user.data = QJsonObject{{"status", row.status}, {"reason", row.reason}};
        user.uid = QString::fromLatin1(row.uid);
        user.name = QString::fromLatin1(row.userName);
        user.token = QString::fromLatin1(row.token);
        // Each installed user has the paid type, so a lower kind in a row comes from the identity,
        // the status, the flags or the end time.
        user.type = "vip";
        // The row with 500 ms does not depend on how fast the test runs: under one second and
        // already past both count as no time left.
        user.endTime = QDateTime::currentDateTime().addMSecs(row.planLeftMs);
        model->setSession(user);
    }
    EXPECT_EQ(model->isSignedIn(), row.signedIn);
    EXPECT_EQ(model->userKind(), row.kind);
}

INSTANTIATE_TEST_SUITE_P(Sessions, StatusRules, ::testing::ValuesIn(kStatusRows),
                         rowName<StatusRow>);

TEST_F(SessionTest, RemainingPlanTimeIsZeroUnderOneSecond)
{
    auto model = makeModel();
    EXPECT_EQ(model->remainingPlanTime(), std::chrono::milliseconds(0)) << "no session";
    app::User user = signedInUser();
    user.endTime = QDateTime::currentDateTime().addMSecs(500);
    model->setSession(user);
    EXPECT_EQ(model->remainingPlanTime(), std::chrono::milliseconds(0));
    // A plan without an end date must not pass for one that never ends.
    user.endTime.reset();
    model->setSession(user);
    EXPECT_EQ(model->remainingPlanTime(), std::chrono::milliseconds(0)) << "no end counts as now";
    user.endTime = QDateTime::currentDateTime().addSecs(3600);
    model->setSession(user);
    // Some of the hour has gone by the time of the check, so a lower bound is used instead of an
    // exact value.
    EXPECT_GT(model->remainingPlanTime(), std::chrono::minutes(59));
}

// The second install has the same uid and another token, which makes it the same account: the
// token is replaced, the counts 3, 2 and 7 stay, and the neighbours' counters remain at 1.
TEST_F(SessionTest, SameAccountKeepsItsCountsAndRecordsWithoutRefreshingThem)
{
    auto model = makeModel();
    app::User first = signedInUser();
    first.deviceCount = 3;
    first.checkedInCount = 2;
    first.checkInLimit = 7;
    model->setSession(first);
    EXPECT_EQ(app::HostRegistry::instance().sessionUser()->uid, "1001") << "what acts for the session sees it";
    EXPECT_EQ(neighbours.tokenPushes, 1) << "a new account goes to the host in helper mode";
    EXPECT_EQ(neighbours.inAppRefreshes, 1);
    EXPECT_EQ(neighbours.checkInRefreshes, 1);
    model->setCoupons({app::Coupon{.code = "1"}}, {});

    // Connected only after the first install and the coupons, so what is counted can come only
    // from the second install.
    int notifications = 0;
    QObject::connect(model.get(), &app::Listenable::changed, [&] { ++notifications; });
    app::User again = signedInUser();
    again.token = "tok-new";
    model->setSession(again);

    ASSERT_TRUE(model->user());
    EXPECT_EQ(model->user()->token, "tok-new");
    EXPECT_EQ(model->user()->deviceCount, 3) << "a reply without devices keeps the known count";
    EXPECT_EQ(model->user()->checkedInCount, 2);
    EXPECT_EQ(model->user()->checkInLimit, 7);
    EXPECT_EQ(model->unusedCoupons().size(), 1) << "the same account keeps its records";
    EXPECT_EQ(neighbours.tokenPushes, 1);
    EXPECT_EQ(neighbours.inAppRefreshes, 1);
    EXPECT_EQ(neighbours.checkInRefreshes, 1);
    EXPECT_EQ(notifications, 0) << "installing never notifies; callers do";
}

TEST_F(SessionTest, AnotherAccountStartsCleanAndForgetsThePreviousUsersSections)
{
    auto model = makeModel();
    model->setSession(signedInUser("1001"));
    // Gives the first account records of several sorts, so that the empty lists checked later show
    // a real clearing.
    model->setCoupons({app::Coupon{}}, {app::Coupon{}});
    model->setPointsHistory({QJsonObject{{"points", 5}}});
    model->setStoreCredits({app::StoreCredit{}});
    model->setAgentInfo(app::AgentInfo{.status = "active"});
    model->setInAppMessages({{"en", {QJsonObject{{"id", 1}}}}}, {}, 1);
    // Both sections are marked as fetched, so the later difference between them comes from the
    // change of account: the coupons become due again and user_status does not.
    api->markFetched("user_coupons");
    api->markFetched("user_status");

    // With the tunnel up the second account is not pushed to the host, so the push count stays at
    // the 1 of the first install, while the in-app refresh does run again and reaches 2.
    neighbours.tunnelUp = true;
    model->setSession(signedInUser("2002"));

    EXPECT_TRUE(model->unusedCoupons().isEmpty());
    EXPECT_TRUE(model->usedCoupons().isEmpty());
    EXPECT_TRUE(model->pointsHistory().isEmpty());
    EXPECT_TRUE(model->storeCredits().isEmpty());
    EXPECT_FALSE(model->agentInfo());
    EXPECT_TRUE(model->inAppMessages().isEmpty());
    EXPECT_EQ(model->unreadInAppCount(), 0);
    EXPECT_TRUE(api->needsRefresh("user_coupons")) << "the new account's coupons are fetched again";
    EXPECT_FALSE(api->needsRefresh("user_status")) << "the status itself was just read";
    EXPECT_EQ(neighbours.tokenPushes, 1) << "no push while the tunnel is up";
    EXPECT_EQ(neighbours.inAppRefreshes, 2);
}

// The session's email only fills a gap: a record that brings its own address keeps it.
TEST_F(SessionTest, AgentRecordTakesTheSessionsEmail)
{
    auto model = makeModel();
    app::User user = signedInUser();
    user.email = "ann@example.com";
    model->setSession(user);
    model->setAgentInfo(app::AgentInfo{.status = "active"});
    EXPECT_EQ(model->agentInfo()->email, "ann@example.com");
    model->setAgentInfo(app::AgentInfo{.email = "own@example.com", .status = "active"});
    EXPECT_EQ(model->agentInfo()->email, "own@example.com");
}

TEST_F(SessionTest, KindFlagsAreStoredOnlyWhenTheKindChanges)
{
    auto model = makeModel();
    // Without a session the kind is anonymous whatever the flag says, so the flag is held in
    // memory but not written to the preferences.
    model->setIsNewUser(true);
    EXPECT_EQ(model->userKind(), "anonymous");
    EXPECT_FALSE(platform.preferences->values.contains("isNewUser")) << "nothing changed that anyone sees";

    model->setSession(signedInUser());
    EXPECT_EQ(model->userKind(), "new") << "the flag counts as soon as an account is installed";

    // The flag is already on, so it has to be turned off first; turning it on again then changes
    // the kind from vip to new, and such a change is what gets stored.
    model->setIsNewUser(false);
    EXPECT_EQ(model->userKind(), "vip");
    model->setIsNewUser(true);
    EXPECT_TRUE(spinUntil([&] { return platform.preferences->values.value("isNewUser").toBool(); }));
    model->setIsNewUser(false);
    // Turning the flag off removes the key instead of storing false, so the check is for its
    // absence.
    EXPECT_TRUE(spinUntil([&] { return !platform.preferences->values.contains("isNewUser"); }));
}

TEST_F(SessionTest, RolesMakeAnAdmin)
{
    auto model = makeModel();
    EXPECT_FALSE(model->isAdmin());
    app::User user = signedInUser();
    // The leading space and the capital letter are deliberate: the role must still be recognised
    // as admin, and the space after the comma must not hide tester.
    user.roles = app::rolesFromText(" Admin, tester");
    model->setSession(user);
    EXPECT_TRUE(model->isAdmin());
    EXPECT_TRUE(model->hasRole("tester"));
}

TEST_F(SessionTest, StoredSessionIsInstalledAtConstruction)
{
    app::User stored = signedInUser();
    stored.deviceCount = 2;
    runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(stored)).toJson()), 5, secure));

    auto model = makeModel();
    // Reads the result without waiting for it, which works because the fixture's in-memory storage
    // has answered by the time the model is made.
    const std::optional<app::User> loaded = *model->sessionLoaded().peek();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->uid, "1001");
    ASSERT_TRUE(model->user());
    EXPECT_EQ(model->user()->token, "tok-old");
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_EQ(app::HostRegistry::instance().sessionUser()->uid, "1001");
}

// A record with empty data is what an admin's sign-out leaves behind. It must not be taken for a
// session, so its roles are kept apart from the user's and isAdmin stays false.
TEST_F(SessionTest, StoredCopyWithoutDataOnlyRestoresRoles)
{
    runTask(app::secureWrite("user", QStringLiteral(R"({"data":{},"roles":["admin"]})"), 5, secure));
    auto model = makeModel();
    EXPECT_FALSE(model->user());
    EXPECT_EQ(model->retainedRoles(), QSet<QString>{"admin"});
    EXPECT_FALSE(model->isAdmin()) << "the roles of a signed-out copy grant no session";
}

TEST_F(SessionTest, UnreadableStoredSessionLeavesNoSession)
{
    // The first text is no JSON at all; the other two are an array and a string where an object is
    // expected.
    for (const QString &text : {QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("\"user\"")}) {
        runTask(app::secureWrite("user", text, 5, secure));
        auto model = makeModel();
        EXPECT_FALSE(model->user()) << text.toStdString();
        // Loading has to finish even when the text is useless, or whoever waits for the stored
        // session would wait forever.
        EXPECT_TRUE(model->sessionLoaded().isDone());
    }
}

// Nobody is signed in, so there is no session to end: the error goes to the callback, listeners
// are notified once and no dialog is shown.
TEST_F(SessionTest, RefusalsOfAUserWhoIsNotSignedInOnlyReachOnError)
{
    auto model = makeModel();
    CallbackLog log;
    int notifications = 0;
    QObject::connect(model.get(), &app::Listenable::changed, [&] { ++notifications; });
    app::handleInvalidSession(*model, std::make_exception_ptr(app::MessageException(QStringLiteral("invalid token"))),
                              log.error());
    EXPECT_EQ(log.events, QStringList{"error: invalid token"});
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(model->invalidSessionDialogShown());
}

// The comparison is exact, so a text that differs by a capital letter, a trailing space or an
// extra word does not end the session.
TEST(SessionEnd, IsExactlyTheTwoTexts)
{
    EXPECT_TRUE(app::endsSession("invalid token"));
    EXPECT_TRUE(app::endsSession("invalid user"));
    for (const char *text : {"Invalid token", "invalid token ", "the invalid token", "invalid", ""})
        EXPECT_FALSE(app::endsSession(QString::fromLatin1(text))) << text;
}

// The root view builds its model on the first look-up. The in-memory store answers at once, and the
// neighbours told of the new session's kind (the placements' eligibility) look the model up again: they
// find the one being built, never build another.
TEST_F(SessionTest, ModelWhoseStoredSessionReadsAtOnceIsBuiltOnce)
{
    runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(signedInUser())).toJson()), 5,
                             secure));
    QWidget root;
    auto *providers = new app::StoreProviders(&root);
    QList<app::UserModel *> built;
    // Records each model it makes, so a second model built by a look-up during construction would
    // show up as a second entry.
    providers->provide<app::UserModel>([&] {
        auto *model = new app::UserModel(modelDependencies());
        built.append(model);
        return model;
    });
    QList<app::UserModel *> seenByNeighbours;
    // Set before the first look-up, because installing the stored session is what triggers it and
    // that can happen while the model is still being built.
    neighbours.onKindChange = [&] { seenByNeighbours.append(app::readStore<app::UserModel>(&root)); };

    app::UserModel *model = app::readStore<app::UserModel>(&root);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(spinUntil([&] { return model->sessionLoaded().isDone(); }));
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_EQ(built, QList<app::UserModel *>{model});
    // Without this check the loop below would also pass if no neighbour had looked the model up.
    ASSERT_FALSE(seenByNeighbours.isEmpty());
    for (app::UserModel *seen : seenByNeighbours)
        EXPECT_EQ(seen, model) << "a neighbour found the model that holds the session";
}

// A secure storage that does not answer (a locked secret service that cannot ask for its password) is
// not "nothing stored": the model says why, keeps what is stored, and installs it once the store answers.
TEST_F(SessionTest, StoredSessionThatCannotBeReadYetIsReadAgainLater)
{
    runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(signedInUser())).toJson()), 5,
                             secure));
    // Set only after the record has been written, since the write needs working storage too. Reads
    // then fail until the value is set back to 0.
    platform.secureStorage->failures = -1;
    auto model = makeModel();
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_FALSE(model->storedSessionProblem().isEmpty()) << "the user can be told what is wrong";
    platform.secureStorage->failures = 0;
    // Nothing tells the model that the storage works again; it has to repeat the read by itself
    // within the time allowed.
    ASSERT_TRUE(spinUntil([&] { return model->isSignedIn(); }, std::chrono::seconds(20))) << "read again once the store answers";
    EXPECT_EQ(model->user()->token, "tok-old");
    EXPECT_TRUE(model->storedSessionProblem().isEmpty());
    EXPECT_TRUE(storedRecord().has_value()) << "the stored session was never removed";
}

}  // namespace
}  // namespace mirrow::test
