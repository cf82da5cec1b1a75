// The account actions of UserModel against the fake service, through the real pipeline and models.
#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

#include "account_endpoints.h"
#include "api/access/access_model.h"
#include "api/auth/status_flow.h"
#include "api/session/flow_failure.h"
#include "api/transport_errors.h"
#include "account_status_endpoints.h"
#include "auth_fixture.h"
#include "core/identity/device_context.h"
#include "support/fake_chosen_node.h"
#include "support/scripted_vpn_channel.h"
#include "vpn/context_tunnel.h"
#include "vpn/vpn_controller.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

using ActionLog = FlowLog;

// Base of the account tests: a model over the fake service with two known accounts. A test starts
// a flow detached, waits for its log to finish, then compares the recorded events, the calls the
// service received and the model's state.
class AccountFlowTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so it has to be
        // checked here before anything it prepares is used.
        ASSERT_FALSE(HasFatalFailure());
        // The phone account is stored under its prefixed name, 8613800138000, while the tests type
        // 13800138000.
        shapeAuth([](fake::AuthScenario &s) {
            s.accounts = {account("bob@example.com", "secret1"), account("8613800138000", "secret1")};
        });
        model = makeModel();
    }

    void TearDown() override
    {
        // The model goes before the base fixture takes down the surroundings it was built on.
        model.reset();
        AuthTest::TearDown();
    }

    // Detached flows write into a log that is a local of the test, so a test waits here before the
    // log leaves scope. A false result means the flow did not finish within 20 seconds.
    bool waitFor(const ActionLog &log) { return spinUntil([&] { return log.finished(); }, 20s); }

    // A sign-up of `name` with the code the service issued, the password "secret1".
    app::SignUpRequest signUpRequest(const QString &kind, const QString &name) const
    {
        // The code is read from the scenario at the moment of the call, so a verification code has
        // to be requested before this is built.
        app::SignUpRequest request;
        request.kind = kind;
        request.name = name;
        request.password = "secret1";
        request.code = QString::fromStdString(auth->scenario().issuedCode);
        return request;
    }

    std::unique_ptr<app::UserModel> model;
};

TEST_F(AccountFlowTest, SignInInstallsTheStatusFetchedWithTheNewToken)
{
    ActionLog log;
    app::detach(log.record(model->signIn("bob@example.com", "secret1", std::nullopt)));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, QStringList{"success"});
    ASSERT_TRUE(model->user());
    EXPECT_TRUE(model->user()->token.startsWith("tok-2001-"));
    EXPECT_EQ(log.user->token, model->user()->token);
    // The status request must already carry the token that sign-in has just returned; this
    // compares what was sent with what ended up in the model.
    const fake::FakeCall status = lastCallTo("/api/v3/user/get");
    EXPECT_EQ(QString::fromStdString(status.fields.textOf("token")), model->user()->token);
    ASSERT_NE(status.fields.find("devices"), nullptr);
    EXPECT_TRUE(status.fields.find("devices")->asBool()) << "the device list is asked for";
    // The stored record may appear after the flow has reported success, so it is polled for
    // instead of being read once.
    EXPECT_TRUE(spinUntil([&] { return storedRecord().has_value(); }));
    EXPECT_FALSE(api->marks().isInFlight("user_status"));
}

TEST_F(AccountFlowTest, PhoneSignInSendsThePrefixedNameAndTheTypedOne)
{
    ActionLog log;
    // QString() is a present but empty device id, unlike the std::nullopt of the other sign-ins.
    // It must be left out of the request too.
    app::detach(log.record(model->signIn("13800138000", "secret1", QString())));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, QStringList{"success"});
    const fake::FakeCall call = lastCallTo("/api/v3/user/signin");
    EXPECT_EQ(call.fields.textOf("name"), "8613800138000");
    EXPECT_EQ(call.fields.textOf("type"), "phone");
    EXPECT_EQ(call.fields.textOf("original_username"), "13800138000");
    EXPECT_EQ(call.fields.find("tid"), nullptr) << "an empty device id is not sent";
    EXPECT_EQ(QString::fromStdString(call.fields.textOf("device_name")), app::DeviceContext::current().deviceName);
}

TEST_F(AccountFlowTest, DeviceLimitRoadRetriesWithTheChosenDevice)
{
    // Replaces the accounts of the set-up: bob now has devices 41 and 42 bound, which is enough
    // for a further device to be refused.
    shapeAuth([](fake::AuthScenario &s) { s.accounts = {account("bob@example.com", "secret1", {41, 42})}; });

    ActionLog check;
    QList<QJsonObject> devices;
    app::detach(check.record(model->checkDeviceLimit("bob@example.com", "secret1"),
                             [&](const QList<QJsonObject> &list) { devices = list; }));
    ASSERT_TRUE(waitFor(check));
    ASSERT_EQ(check.events, QStringList{"success"});
    ASSERT_EQ(devices.size(), 2);
    EXPECT_FALSE(model->user()) << "the check changes nothing";

    // Without a device to replace, the sign-in is refused. The refusal must also clear the status
    // mark, or the retry below would wait on it.
    ActionLog refused;
    app::detach(refused.record(model->signIn("bob@example.com", "secret1", std::nullopt)));
    ASSERT_TRUE(waitFor(refused));
    EXPECT_EQ(refused.events, QStringList{"error: " + app::translate("device_limit_reached")});
    EXPECT_FALSE(api->marks().isInFlight("user_status")) << "a refused sign-in clears the mark";

    // The id may be a JSON number, for which QJsonValue::toString() gives an empty string; going
    // through QVariant turns 41 into "41".
    const QString tid = devices.front().value("id").toVariant().toString();
    ActionLog retried;
    app::detach(retried.record(model->signIn("bob@example.com", "secret1", tid)));
    ASSERT_TRUE(waitFor(retried));
    EXPECT_EQ(retried.events, QStringList{"success"});
    EXPECT_EQ(lastCallTo("/api/v3/user/signin").fields.textOf("tid"), "41");
    // The list started as 41, 42. Naming 41 removes it and binds the new device in its place, so
    // there are still two and 42 has moved to the front.
    const auto bound = auth->account("bob@example.com")->deviceIds;
    EXPECT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound.front(), 42) << "device 41 was replaced";
}

TEST_F(AccountFlowTest, SignInWaitsForAStatusRequestInFlight)
{
    // Set by hand, the mark stands in for a status request already on its way.
    api->marks().setInFlight("user_status", true);
    ActionLog log;
    app::detach(log.record(model->signIn("bob@example.com", "secret1", std::nullopt)));
    // Runs the event loop long enough for a flow that ignored the mark to send its request, so the
    // zero calls below mean it is waiting.
    QTest::qWait(200);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(callsTo("/api/v3/user/signin"), 0u);
    api->marks().setInFlight("user_status", false);
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, QStringList{"success"});
}

TEST_F(AccountFlowTest, StatusMarkHeldPastTheLimitEndsTheActionWithTheBusyText)
{
    api->marks().setInFlight("user_status", true);
    bool requested = false;
    ActionLog log;
    // The request step records that it was entered. It must not be, because the flow has to claim
    // the mark first and gives up after 150 ms.
    app::StatusFlowRequest request = [&requested](app::ApiClient &) -> QCoro::Task<std::optional<QString>> {
        requested = true;
        co_return std::nullopt;
    };
    app::RefreshUserOptions refresh;
    runTask(log.record(app::runStatusFlow(model->lifecycle(), api, request, refresh, 150ms)));
    EXPECT_EQ(log.events, (QStringList{"error: " + app::translate("request_in_progress")}));
    EXPECT_FALSE(requested);
    EXPECT_TRUE(api->marks().isInFlight("user_status")) << "the other request's mark is left alone";

    api->marks().setInFlight("user_status", false);
    // With the mark free the claim succeeds, and the mark is still set after the claiming task has
    // ended, so clearing it is a separate step.
    EXPECT_TRUE(runTask(app::claimUserStatus(*api, 150ms)));
    EXPECT_TRUE(api->marks().isInFlight("user_status")) << "claimed";
}

TEST_F(AccountFlowTest, AFlowWhoseModelGoesAwayAnswersOnceAndLeavesTheMarkFree)
{
    // Starts one kind of flow on a given model, so that the same destruction check runs for four
    // different actions.
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(app::UserModel &, ActionLog &)> start;
    };
    const Case cases[] = {
        {"sign-in", [](app::UserModel &m, ActionLog &log) { return log.record(m.signIn("bob@example.com", "secret1", std::nullopt)); }},
        {"device check", [](app::UserModel &m, ActionLog &log) { return log.record(m.checkDeviceLimit("bob@example.com", "secret1")); }},
        {"code", [](app::UserModel &m, ActionLog &log) {
             return log.record(m.sendVerificationCode("pass_set", "bob@example.com", std::nullopt, std::nullopt));
         }},
        {"password change", [](app::UserModel &m, ActionLog &log) { return log.record(m.changePassword("bob@example.com", "renewed1", "0000")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doomed = makeModel();
        ActionLog log;
        app::detach(c.start(*doomed, log));
        // The model is destroyed while its detached flow is still under way. The flow must finish
        // without it and still answer its log.
        doomed.reset();
        ASSERT_TRUE(waitFor(log));
        // Leaves time for a second answer to arrive; the exact list comparison below would then
        // fail.
        QTest::qWait(100);
        EXPECT_EQ(log.events, QStringList{"dropped"}) << "answered once, with nothing to show";
        EXPECT_FALSE(api->marks().isInFlight("user_status"));
    }
}

TEST_F(AccountFlowTest, SignUpWithTheCodeAndCaptchaEndsSignedInAsANewUser)
{
    ActionLog code;
    QJsonObject codeData;
    app::detach(code.record(model->sendVerificationCode("register", "alice_01", QString("username"), std::nullopt),
                            [&](const QJsonObject &data) { codeData = data; }));
    ASSERT_TRUE(waitFor(code));
    ASSERT_EQ(code.events, QStringList{"success"});
    // The picture is filed under the name the code was requested for, in a map reached through the
    // class and not through one model.
    EXPECT_EQ(app::UserModel::captchaImages().value("alice_01"),
              codeData.value("base64_verification_image").toString());
    // A missing map entry and a missing reply field both read as empty strings, so the comparison
    // above could pass with no picture at all. This rules that out.
    EXPECT_FALSE(app::UserModel::captchaImages().value("alice_01").isEmpty());

    ActionLog signUp;
    app::detach(signUp.record(model->signUp(signUpRequest("username", "alice_01"))));
    ASSERT_TRUE(waitFor(signUp));
    EXPECT_EQ(signUp.events, QStringList{"success"});
    ASSERT_TRUE(model->user());
    EXPECT_TRUE(model->isNewUser());
    EXPECT_TRUE(model->userNeverPurchased());
    EXPECT_TRUE(auth->account("alice_01"));
    EXPECT_EQ(lastCallTo("/api/v3/user/signin").fields.textOf("name"), "alice_01") << "signed in after sign-up";
}

TEST_F(AccountFlowTest, CodeReplyWithoutCaptchaKeepsTheStoredPicture)
{
    // Puts a picture in place first, so that a reply without one can be told apart from a reply
    // that clears the entry.
    app::UserModel::captchaImages().insert("bob@example.com", "older");
    ActionLog code;
    app::detach(code.record(model->sendVerificationCode("pass_set", "bob@example.com", std::nullopt, true)));
    ASSERT_TRUE(waitFor(code));
    EXPECT_EQ(code.events, QStringList{"success"});
    EXPECT_EQ(app::UserModel::captchaImages().value("bob@example.com"), "older");
}

TEST_F(AccountFlowTest, ForgottenPasswordRoadSetsTheNewPasswordAndSignsIn)
{
    ActionLog code;
    app::detach(code.record(model->sendVerificationCode("pass_set", "13800138000", std::nullopt, std::nullopt)));
    ASSERT_TRUE(waitFor(code));
    ASSERT_EQ(code.events, QStringList{"success"});

    ActionLog change;
    // The issued code is read after the first flow has finished, since it is that flow that makes
    // the service issue it.
    app::detach(change.record(
        model->changePassword("13800138000", "renewed1", QString::fromStdString(auth->scenario().issuedCode))));
    ASSERT_TRUE(waitFor(change));
    EXPECT_EQ(change.events, QStringList{"success"});
    // The number was typed without its prefix in both steps, yet the change must reach the account
    // stored under the prefixed name.
    EXPECT_EQ(auth->account("8613800138000")->password, "renewed1");
    EXPECT_FALSE(model->isNewUser());
}

TEST_F(AccountFlowTest, SuggestionsAndTheirEmptyReply)
{
    QStringList names;
    ActionLog log;
    app::detach(log.record(model->suggestUsernames(), [&](const QStringList &value) { names = value; }));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(names, (QStringList{"swift_fox_17", "calm_river_42"}));

    // A successful reply that lacks the suggestions gives an empty list and not a failure.
    service.setScenario("/api/v3/username/suggestion", fake::HttpScenario{.rawBody = R"({"data":{"status":"ok"}})"});
    EXPECT_TRUE(runTask(app::fetchUsernameSuggestions(*api)).isEmpty());
}

// Signs bob in and answers the installed session.
app::User signInBob(app::UserModel &model)
{
    // The helper returns a value, so it cannot use the fatal assertions, which need a void
    // function. A failed sign-in is reported and an empty user comes back, with no access to a
    // missing session.
    ActionLog log;
    app::detach(log.record(model.signIn("bob@example.com", "secret1", std::nullopt)));
    EXPECT_TRUE(spinUntil([&] { return log.finished(); }, 20s));
    EXPECT_EQ(log.events, QStringList{"success"});
    return model.user().value_or(app::User());
}

TEST_F(AccountFlowTest, ResetPasswordUsesTheSessionTokenAndLeavesTheSession)
{
    const app::User before = signInBob(*model);
    // Counted after the sign-in, which fetches the status itself, so the later comparison sees
    // only calls made by the reset.
    const size_t statusCalls = callsTo("/api/v3/user/get");

    ActionLog log;
    app::detach(log.record(model->resetPassword("another1")));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, (QStringList{"success"}));
    EXPECT_EQ(auth->account("bob@example.com")->password, "another1");
    EXPECT_EQ(QString::fromStdString(lastCallTo("/api/v3/users/password/reset").fields.textOf("token")), before.token);
    EXPECT_EQ(callsTo("/api/v3/user/get"), statusCalls) << "no user refresh";

    // The first reset has made "another1" the current password, so sending it again is refused as
    // unchanged.
    ActionLog same;
    app::detach(same.record(model->resetPassword("another1")));
    ASSERT_TRUE(waitFor(same));
    EXPECT_EQ(same.events, (QStringList{"error: " + app::translate("pass_new_same_msg")}));

    ActionLog tooShort;
    // The baseline includes the refused attempt above. An equal count afterwards shows that the
    // length check ends the flow before a request is made.
    const size_t resets = callsTo("/api/v3/users/password/reset");
    app::detach(tooShort.record(model->resetPassword("abcde")));
    ASSERT_TRUE(waitFor(tooShort));
    EXPECT_EQ(tooShort.events, (QStringList{"error: " + app::translate("pass_invalid_length")}));
    EXPECT_EQ(callsTo("/api/v3/users/password/reset"), resets) << "the five-character password is never sent";
}

TEST_F(AccountFlowTest, ContactChangeIsConfirmedAndTheStatusFetchedAgain)
{
    const app::User session = signInBob(*model);
    app::ContactChange change;
    change.kind = "email";
    change.contact = QString("bob.new@example.com");
    change.password = "secret1";
    change.currentContact = session.email;
    change.token = session.token;
    // Confirmation needs a code the service has issued, so the verification is sent before the
    // issued code is read below.
    runTask(app::sendContactVerification(*api, change, QString("bob.new@example.com")));

    const size_t statusCalls = callsTo("/api/v3/user/get");
    ActionLog log;
    app::detach(log.record(model->confirmContactVerification(QString::fromStdString(auth->scenario().issuedCode),
                                                             "bob.new@example.com", "email", "secret1")));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, (QStringList{"success"}));
    // The account is still found under its old sign-in name; what the confirmation changes is its
    // email field.
    EXPECT_EQ(auth->account("bob@example.com")->email, "bob.new@example.com");
    // Exactly one more status call, made with the existing token: the session is refreshed, not
    // replaced.
    EXPECT_EQ(callsTo("/api/v3/user/get"), statusCalls + 1);
    EXPECT_EQ(QString::fromStdString(lastCallTo("/api/v3/user/get").fields.textOf("token")), session.token);
}

TEST_F(AccountFlowTest, ConfirmationWhileSignedOutSendsAnEmptyTokenAndReportsTheRefusal)
{
    ActionLog log;
    app::detach(log.record(model->confirmContactVerification("123456", "new@example.com", "email", "secret1")));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(log.events, (QStringList{"error: invalid token"}));
    // The request still goes out, with the token field present but empty, and the service's own
    // refusal text is what the user gets.
    EXPECT_EQ(lastCallTo("/api/v3/users/contact/verify/confirm").fields.textOf("token"), "");
    EXPECT_FALSE(api->marks().isInFlight("user_status"));
}

// --- Guest session ---------------------------------------------------------------------------------------

class GuestSessionTest : public AccountFlowTest {
protected:
    void SetUp() override
    {
        AccountFlowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        channel = std::make_shared<ScriptedVpnChannel>();
        // The scripted channel answers by key: the security version for its own key, the signature
        // text for any other.
        channel->answer("tunnel_property", [](const QVariantMap &args) {
            const QString key = args.value("key").toString();
            return app::ChannelReply::success(key == app::VpnController::kSecurityVersionKey ? QVariant("sv-3")
                                                                                             : QVariant("core-sign-xyz"));
        });
        vpn = std::make_shared<app::VpnController>(vpnDependencies(channel));
        app::ServiceLocator::instance().registerSingleton<app::VpnController>(vpn);
        // These values must equal the channel's answers above, because the service compares the
        // guest request's proof against them. Change both sides together.
        shapeAuth([](fake::AuthScenario &s) {
            s.guestSecurityVersion = "sv-3";
            s.guestSign = "core-sign-xyz";
        });
    }

    void TearDown() override
    {
        // The locator is shared beyond this test and holds its own reference to the controller, so
        // it is emptied before the fixture drops the last one.
        app::ServiceLocator::instance().reset();
        vpn.reset();
        AccountFlowTest::TearDown();
    }

    std::shared_ptr<ScriptedVpnChannel> channel;
    std::shared_ptr<app::VpnController> vpn;
};

TEST_F(GuestSessionTest, GuestRequestCarriesTheTunnelProofUnsignedAndIsInstalled)
{
    ActionLog log;
    app::detach(log.record(model->continueAsGuest()));
    ASSERT_TRUE(waitFor(log));
    ASSERT_EQ(log.events, (QStringList{"success"}));
    // One channel call for each of the two properties; this is the baseline for the repeat check
    // at the end.
    EXPECT_EQ(channel->count("tunnel_property"), 2) << "both properties loaded from the host";

    const fake::FakeCall call = lastCallTo("/api/v3/guest/get");
    EXPECT_EQ(call.transport, "POST");
    EXPECT_EQ(call.fields.textOf("security_version"), "sv-3");
    EXPECT_EQ(call.fields.textOf("sign"), "core-sign-xyz") << "the core's text, not the app's digest";
    // A request signed by the app would carry a timestamp. Here the sign field is already taken by
    // the tunnel's text, so neither the app's digest nor its timestamp may be added.
    EXPECT_EQ(call.fields.find("timestamp"), nullptr);
    // The guest request sends the device fields in lower case, whereas the ordinary sign-in sends
    // the device name as it is.
    EXPECT_EQ(QString::fromStdString(call.fields.textOf("device_name")), app::DeviceContext::current().deviceName.toLower());
    EXPECT_EQ(QString::fromStdString(call.fields.textOf("device_model")), app::DeviceContext::current().deviceModel.toLower());

    ASSERT_TRUE(model->user());
    EXPECT_TRUE(model->user()->token.startsWith("guest-"));
    EXPECT_EQ(model->user()->type, "guest");
    EXPECT_EQ(model->user()->roles, (QSet<QString>{"guest", "trial"}));
    EXPECT_EQ(model->user()->flow, 1073741824.0);
    EXPECT_TRUE(spinUntil([&] { return storedRecord().has_value(); }));

    // Known properties are not asked for again.
    runTask(app::fetchGuestSession(*api, app::contextTunnel()));
    EXPECT_EQ(channel->count("tunnel_property"), 2);
}

TEST_F(GuestSessionTest, GuestRequestGoesOverPostInTheLegacyApiToo)
{
    useLegacyApi();
    const app::User guest = runTask(app::fetchGuestSession(*api, app::contextTunnel()));
    EXPECT_FALSE(guest.token.isEmpty());
    // Other legacy calls, such as sign-in, go out as GET; the guest request is an exception and
    // keeps POST.
    EXPECT_EQ(lastCallTo("/api/v3/guest/get").transport, "POST");
}

TEST_F(GuestSessionTest, MalformedGuestReplyFailsAndInstallsNothing)
{
    shapeAuth([](fake::AuthScenario &s) { s.guestMalformed = true; });
    ActionLog log;
    app::detach(log.record(model->continueAsGuest()));
    ASSERT_TRUE(waitFor(log));
    // A reply that cannot be read has no reason to show, so the general error text is used, and
    // the model stays without a user.
    EXPECT_EQ(log.events, (QStringList{"error: " + app::translate("unexpected_error")}));
    EXPECT_FALSE(model->user());
}

TEST_F(GuestSessionTest, GuestRefusalCarriesTheReasonAsSent)
{
    shapeAuth([](fake::AuthScenario &s) { s.refusals["/api/v3/guest/get"] = "over limit guest"; });
    // The service's words come back unchanged, without a translation in between.
    EXPECT_EQ(failureOf(app::fetchGuestSession(*api, app::contextTunnel())), "over limit guest");
}

TEST(GuestRecord, ReadsWhatIsThereAndKeepsDefaultsForTheRest)
{
    const auto parse = [](const char *json) {
        return app::sessionFromGuest(QJsonDocument::fromJson(json).object());
    };
    // Numeric ids must come out as text, 901 as "901" and 7 as "7". The roles are one string,
    // split at the comma, trimmed and lowercased: "Guest, Beta" gives guest and beta.
    const app::User full = parse(R"({"status":"ok","guest":{"token":{"token":"g1","app":"mirrow","uid":901,
        "created":"2024-05-01 08:00:00","roles":"Guest, Beta"},"access":{"oid":7,"end":"2099-01-01 00:00:00"}}})");
    EXPECT_EQ(full.token, "g1");
    EXPECT_EQ(full.uid, "901");
    EXPECT_EQ(full.oid, "7");
    EXPECT_EQ(full.type, "free") << "no access type";
    EXPECT_EQ(full.flow, 0.0) << "no allowance: none left, not unlimited";
    EXPECT_TRUE(full.init && full.endTime);
    EXPECT_EQ(full.roles, (QSet<QString>{"guest", "beta"}));
    EXPECT_EQ(full.data.value("status").toString(), "ok") << "the whole data is kept";

    const app::User noGuest = parse(R"({"status":"ok"})");
    EXPECT_TRUE(noGuest.token.isEmpty());
    EXPECT_EQ(noGuest.type, "free");

    // The access part is an array where an object belongs. The token is read before it and
    // survives; the roles are read after it, so "a" is lost. The order of reading is part of the
    // behaviour.
    const app::User brokenAccess = parse(R"({"status":"ok","guest":{"token":{"token":"g2","roles":"a"},"access":[]}})");
    EXPECT_EQ(brokenAccess.token, "g2") << "fields before the fault stay";
    EXPECT_TRUE(brokenAccess.roles.isEmpty()) << "reading stopped at the access part";

    // An allowance that is not a number reads as 0, the same as a missing one.
    const app::User textFlow = parse(R"({"guest":{"token":{},"access":{"flow":"abc"}}})");
    EXPECT_EQ(textFlow.flow, 0.0);
}

// --- Credentials in the legacy query -----------------------------------------------------------------------

// The status of the sessions the service handed out comes from their own accounts, as the demo's service
// answers it.
template <typename Base>
class IssuedStatusTest : public Base {
protected:
    void SetUp() override
    {
        // The endpoint is in place before the base set-up builds the model. The this-> is required
        // because the members belong to a base that depends on the template parameter.
        fake::addAccountStatusEndpoint(this->service, this->auth);
        Base::SetUp();
    }
};
using SignedInStatusTest = IssuedStatusTest<AccountFlowTest>;
using GuestStatusTest = IssuedStatusTest<GuestSessionTest>;

TEST_F(SignedInStatusTest, StatusOfASignedInSessionNamesItsOwnAccount)
{
    ActionLog log;
    app::detach(log.record(model->signIn("bob@example.com", "secret1", std::nullopt)));
    ASSERT_TRUE(waitFor(log));
    ASSERT_EQ(log.events, QStringList{"success"});
    const QString token = model->user()->token;
    // Asks for the status once more, so the name and uid checked below come from the account
    // behind the token.
    runTask(model->refreshUser());
    ASSERT_TRUE(model->user());
    EXPECT_EQ(model->user()->name, "bob@example.com") << "not the scripted account";
    EXPECT_EQ(model->user()->uid, "2001");
    EXPECT_EQ(model->user()->token, token);
    EXPECT_TRUE(model->isSignedIn());
}

TEST_F(GuestStatusTest, StatusOfAGuestSessionStaysSignedOut)
{
    ActionLog log;
    app::detach(log.record(model->continueAsGuest()));
    ASSERT_TRUE(waitFor(log));
    ASSERT_EQ(log.events, (QStringList{"success"}));
    runTask(model->refreshUser());
    ASSERT_TRUE(model->user());
    EXPECT_TRUE(model->user()->token.startsWith("guest-"));
    // Having a token is not enough to count as signed in: the guest session above has one and must
    // still answer false.
    EXPECT_FALSE(model->isSignedIn()) << "a guest keeps the sign-in button";
}

// The service keeps each account's plan and orders: an account just signed up holds only the sign-up's free
// order, paid when the account began, so the app takes it for a new user with an order to place on a
// region; an account that has bought before is not new.
class AccountOrdersTest : public SignedInStatusTest {
protected:
    // The orders and their endpoints are registered before the base set-up runs, with the accesses
    // tied to the same accounts that sign-up and sign-in work on.
    void SetUp() override
    {
        orders->edit([](fake::AccountScenario &s) { s = fake::demoAccountScenario(); });
        orders->setOwnAccesses(fake::ownAccessesOf(auth));
        fake::addAccountEndpoints(service, orders);
        SignedInStatusTest::SetUp();
    }

    // A fatal assertion in here leaves this helper but not the test that called it, so the caller
    // has to check HasFatalFailure() afterwards. The code is requested first because
    // signUpRequest() reads the issued one.
    void signUp(const QString &name)
    {
        ActionLog code;
        app::detach(code.record(model->sendVerificationCode("register", name, QString("email"), std::nullopt)));
        ASSERT_TRUE(waitFor(code));
        ASSERT_EQ(code.events, QStringList{"success"});
        ActionLog done;
        app::detach(done.record(model->signUp(signUpRequest("email", name))));
        ASSERT_TRUE(waitFor(done));
        ASSERT_EQ(done.events, QStringList{"success"});
    }

    void signIn(const QString &name)
    {
        ActionLog done;
        app::detach(done.record(model->signIn(name, "secret1", std::nullopt)));
        ASSERT_TRUE(waitFor(done));
        ASSERT_EQ(done.events, QStringList{"success"});
    }

    // Created with the fixture object, because the set-up uses it before calling its base.
    std::shared_ptr<fake::AccountEndpointState> orders = std::make_shared<fake::AccountEndpointState>();
};

TEST_F(AccountOrdersTest, ASignedUpAccountHoldsOnlyItsSignUpOrderAndStaysNew)
{
    struct Case {
        const char *name;
        bool signsUp;
        bool isNew;
        // The enabled orders' ids; "signup" stands for the sign-up's own order.
        QStringList enabled;
    };
    const Case cases[] = {
        {"fresh sign-up", true, true, {"signup"}},
        {"account that bought before", false, false, {"O-2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one model, so the session of the case before has to be closed first.
        if (model->isSignedIn())
            runTask(model->signOut());
        // The time in milliseconds makes the name a new one, so the sign-up does not meet an
        // existing account.
        if (c.signsUp)
            signUp(QStringLiteral("new-%1@example.com").arg(QString::number(QDateTime::currentMSecsSinceEpoch())));
        else
            signIn(QStringLiteral("bob@example.com"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(model->user());
        // The access model is given a way to look up the user model, not the pointer itself, so it
        // sees whatever model the fixture holds at the time of the call.
        app::AccessModel accesses(api, [&] { return model.get(); });
        runTask(accesses.refreshAccesses(model->user()->token));
        QStringList enabled;
        // A sign-up order's id varies after "signup-", so it is reduced to a fixed word that the
        // expected list can name. Other ids, such as O-2, are compared as they are.
        for (const app::Access &access : accesses.enabledAccesses())
            enabled.append(access.orderId().startsWith("signup-") ? QStringLiteral("signup") : access.orderId());
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(model->isNewUser(), c.isNew);
        if (c.signsUp) {
            ASSERT_TRUE(model->user()->currentAccess);
            EXPECT_EQ(model->user()->currentAccess->oid, model->user()->oid) << "the status names the sign-up's order";
            EXPECT_TRUE(model->userNeverPurchased());
        }
    }
}

TEST_F(AccountFlowTest, LegacyQueryCarriesCredentialsPercentEncodedAndNoFailureTextShowsThem)
{
    useLegacyApi();
    // The password holds characters with a meaning in a query: a bare & would end the field, and a
    // bare + can be read as a space.
    shapeAuth([](fake::AuthScenario &s) { s.accounts = {account("bob@example.com", "p&ss w+rd")}; });
    const app::User user = runTask(app::requestSignIn(*api, "bob@example.com", "p&ss w+rd"));
    EXPECT_FALSE(user.token.isEmpty());
    const fake::FakeCall call = lastCallTo("/light/dispatch/v2?cmd=signin");
    EXPECT_EQ(call.transport, "GET");
    // Checks the raw target, where & is %26, the space %20 and + is %2B. The decoded field below
    // must give back the typed password.
    EXPECT_NE(call.target.find("password=p%26ss%20w%2Brd"), std::string::npos) << call.target;
    EXPECT_EQ(call.fields.textOf("password"), "p&ss w+rd");

    // The legacy code paths: the password road's has "change" before its version.
    const QJsonObject sent = runTask(app::requestVerificationCode(*api, "pass_set", QString("bob@example.com")));
    EXPECT_EQ(sent.value("contact").toString(), "bob@example.com");
    EXPECT_EQ(lastCallTo("/light/email/verifywithappchange/v2").transport, "GET");

    // A failed exchange of a request with a password and a code in its query: the envelope, the exception
    // and what the analytics event and the remote log receive hold neither.
    const std::string secretCode = "918273";
    // The service answers with status 500 and a body that is not JSON, so the failure text has to
    // be made from the exchange itself, whose address holds the credentials.
    service.setScenario("/light/dispatch/v2?cmd=change",
                        fake::HttpScenario{.errorStatus = 500, .errorBody = "<html>oops</html>"});
    const QString text = failureOf(app::requestPasswordChange(*api, "bob@example.com", "p+ss-w0rd", "918273"));
    // Looks for the password both as typed and percent-encoded, since a text that quotes the
    // address would show the encoded form.
    EXPECT_FALSE(text.contains("p+ss-w0rd") || text.contains("p%2Bss") || text.contains("918273")) << text.toStdString();

    const QUrl url(QString::fromStdString(service.baseUrl()) +
                   "/light/dispatch/v2?cmd=change&name=bob&password=p%2Bss-w0rd&code=918273&sign=abc");
    // Built like a network error text that quotes the whole address, so the secrets arrive by two
    // ways: inside the description and in the URL passed beside it.
    const QString description = "Error transferring " + url.toString(QUrl::FullyEncoded) + " - server replied: Bad Gateway";
    const app::TransportErrorReport report =
        app::describeTransportError(std::make_exception_ptr(app::HttpClientError(description, url.toString(QUrl::FullyEncoded))), url);
    // "w0rd" reads the same plain or encoded, so one search covers both forms of the password in
    // each of the three texts.
    for (const QString &shown : {report.reason, report.safeText, report.urlText}) {
        EXPECT_FALSE(shown.contains("w0rd")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("918273")) << shown.toStdString();
    }
    // Of the query only cmd is kept, which still tells the legacy actions apart; the name,
    // password, code and sign are dropped, and so is the host.
    EXPECT_EQ(report.urlText, "/light/dispatch/v2?cmd=change");
}

}  // namespace
}  // namespace mirrow::test
