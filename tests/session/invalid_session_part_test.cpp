/*
 * Tests how an invalid session is ended, using only a session state, a fake root view and a
 * sign-out that records its options. Each test passes a refusal to handle() and, where a dialog
 * may follow, runs events until dialogShown() is false again. It then counts the dialogs,
 * sign-outs and returns home. Whether a user is signed in decides the path: with one, the dialog
 * and sign-out follow; without one, the error goes straight to the caller.
 */
#include <gtest/gtest.h>

#include <QList>

#include "api/api_exception.h"
#include "api/session/invalid_session.h"
#include "api/session/session_errors.h"
#include "api/session/session_state.h"
#include "support/fake_root_view.h"
#include "support/run_task.h"

namespace mirrow::test {
namespace {

// Records every sign-out it is asked for; each completes at once.
class RecordedSignOut final : public app::SessionSignOut {
public:
    QList<app::SignOutOptions> calls;

    QCoro::Task<> signOut(app::SignOutOptions options) override
    {
        calls.append(std::move(options));
        co_return;
    }
};

// The end of an invalid session with only what it is built from: the session, a screen and the sign-out.
class InvalidSessionPartTest : public ::testing::Test {
protected:
    void signIn()
    {
        app::User user;
        user.data = QJsonObject{{"status", "ok"}};
        user.token = QStringLiteral("tok");
        user.uid = QStringLiteral("1001");
        user.name = QStringLiteral("demo");
        session.install(user, nullptr);
        // Guards the tests that rely on the signed-in path: with a user that did not count as
        // signed in, the handler would only report the error.
        ASSERT_TRUE(session.isSignedIn());
    }

    static std::exception_ptr refusal()
    {
        return std::make_exception_ptr(app::MessageException(QStringLiteral("invalid token")));
    }

    // The session, the root view and the sign-out are passed to invalid, so they are declared
    // first: they exist before it is built and are destroyed after it.
    app::SessionState session{nullptr};
    FakeRootView root;
    RecordedSignOut signOut;
    app::InvalidSession invalid{session, root, signOut};
};

TEST_F(InvalidSessionPartTest, OneDialogForRefusalsWhileItIsPendingThenSignOutKeepingTheServerTokenAndHome)
{
    signIn();
    invalid.handle(refusal(), {});
    // Comes before any event has been processed, so the first refusal is still pending. It must
    // not add a second dialog or a second sign-out.
    invalid.handle(refusal(), {});
    EXPECT_TRUE(invalid.dialogShown());
    ASSERT_TRUE(spinUntil([&] { return !invalid.dialogShown(); }));
    EXPECT_EQ(root.dialogs.size(), 1);
    ASSERT_EQ(signOut.calls.size(), 1);
    EXPECT_TRUE(signOut.calls.first().keepServerToken) << "the service has dropped the token already";
    EXPECT_EQ(root.homes, 1);
}

TEST_F(InvalidSessionPartTest, WithNoScreenUpNothingIsShownAndTheNextRefusalTriesAgain)
{
    signIn();
    root.up = [] { return false; };
    invalid.handle(refusal(), {});
    // The pending mark has to clear even though no dialog could be shown. If it stayed set, the
    // refusal further down would be dropped as a repeat.
    ASSERT_TRUE(spinUntil([&] { return !invalid.dialogShown(); }));
    EXPECT_TRUE(root.dialogs.isEmpty());
    EXPECT_TRUE(signOut.calls.isEmpty());

    root.up = [] { return true; };
    invalid.handle(refusal(), {});
    ASSERT_TRUE(spinUntil([&] { return !invalid.dialogShown(); }));
    EXPECT_EQ(root.dialogs.size(), 1);
    EXPECT_EQ(signOut.calls.size(), 1);
}

TEST_F(InvalidSessionPartTest, AUserWhoIsNotSignedInOnlyGetsTheErrorAndTheListenersHearWhenAsked)
{
    // The session is never installed here, so both rounds take the path without a user. The rounds
    // differ only in the last argument of handle(): with true, changed is emitted once; with
    // false, not at all.
    for (const bool notify : {true, false}) {
        QStringList errors;
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&invalid, &app::InvalidSession::changed, [&] { ++changes; });
        invalid.handle(
            refusal(), [&](std::exception_ptr error) { errors.append(app::errorMessageOf(error).value_or("")); },
            notify);
        // The connected function refers to this round's counter, so the connection has to end
        // before the round does.
        QObject::disconnect(counting);
        // Checked without running events: the error callback has already been called when handle()
        // returns.
        EXPECT_EQ(errors, QStringList{"invalid token"}) << notify;
        EXPECT_EQ(changes, notify ? 1 : 0);
        EXPECT_FALSE(invalid.dialogShown());
    }
    EXPECT_TRUE(root.dialogs.isEmpty());
    EXPECT_TRUE(signOut.calls.isEmpty());
}

}  // namespace
}  // namespace mirrow::test
