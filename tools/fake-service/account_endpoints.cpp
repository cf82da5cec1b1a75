/*
 * Answers the account requests of the fake service: orders, coupons, gift cards, check-in, plan
 * switch, bookmark logos, points and agent withdrawals. addAccountEndpoints passes one
 * AccountEndpointState and an optional SessionEndpointState to the group functions, whose lambdas
 * keep shared pointers to what they use. A handler reads a copy of the scenario or changes it
 * through edit, then wraps its answer with ok, refused or data. The points balance, end time and
 * current order live in the session's scenario, so a redeem, withdrawal or switch made here shows
 * in whatever reads that session afterwards. demoAccountScenario supplies the content that the
 * demo serves.
 */
#include "account_endpoints.h"

#include <algorithm>
#include <thread>

#include "fake_media.h"
#include "fake_service.h"
#include "poster_email_endpoint.h"
#include "session_endpoints.h"

namespace mirrow::fake {
namespace {

// Shortens the Json string constructor, which nearly every reply below needs for its values.
Json text(const std::string &value) { return Json::string(value); }

// Puts the payload under "data" with HTTP status 200. Refusals travel the same way, so a client
// has to read the payload's "status" to tell success from failure.
FakeReply data(Json payload) { return FakeReply{200, Json::object({{"data", std::move(payload)}})}; }

// Starts with "status": "ok" and adds the members in the order given. The vector is taken by
// value, so moving the values out of it leaves the caller's data alone.
FakeReply ok(std::vector<Json::Member> members = {})
{
    Json payload = Json::object({{"status", text("ok")}});
    for (auto &[key, value] : members)
        payload.set(key, std::move(value));
    return data(std::move(payload));
}

// The counterpart of ok: "status" is "fail" and "reason" holds the text the client acts on. Extra
// members follow the reason; the check-in uses them to report its counters together with the
// refusal.
FakeReply refused(const std::string &reason, std::vector<Json::Member> members = {})
{
    Json payload = Json::object({{"status", text("fail")}, {"reason", text(reason)}});
    for (auto &[key, value] : members)
        payload.set(key, std::move(value));
    return data(std::move(payload));
}

// Differs from refused in shape: there is no "data", and the 401 sits inside the "error" object
// while the HTTP status stays 200. The message is sent twice, as "reason" and as "message".
FakeReply errorReply(const std::string &message)
{
    return FakeReply{200, Json::object({{"error", Json::object({{"code", Json::number(401)},
                                                                {"reason", text(message)},
                                                                {"message", text(message)}})}})};
}

// Reads an optional switch from the request. A missing field counts as false, a JSON boolean is
// taken as it is, and otherwise only the exact texts "true" and "1" count as true, so "TRUE" or
// "yes" reads as false.
bool flagOf(const Json &fields, const char *key)
{
    const Json *value = fields.find(key);
    if (!value)
        return false;
    if (value->type() == Json::Type::Bool)
        return value->asBool();
    return value->text() == "true" || value->text() == "1";
}

// Every account endpoint refuses a request without a token the way the service does.
using AccountHandler = std::function<FakeReply(const FakeCall &, AccountEndpointState &)>;
// Wraps a handler so that it runs only when the request has a non-empty "token"; whether the token
// belongs to anyone is not looked at here. The returned lambda owns a share of the state, which
// keeps the reference given to the handler valid. The state is dereferenced without a check, so it
// must not be null.
FakeHandler withToken(std::shared_ptr<AccountEndpointState> state, AccountHandler handler)
{
    return [state, handler](const FakeCall &call) {
        if (call.fields.textOf("token").empty())
            return errorReply("invalid token");
        return handler(call, *state);
    };
}

// Reads the balance anew at each call, so a call after spend gives what is left. Without a session
// the balance reads as 0.
long long scoreOf(const std::shared_ptr<SessionEndpointState> &session)
{
    return session ? session->scenario().score : 0;
}

// Spends points of the session's balance; false when it holds too few.
bool spend(const std::shared_ptr<SessionEndpointState> &session, long long points)
{
    // Without a session there is no balance to check, so the purchase goes through and nothing is
    // recorded.
    if (!session)
        return true;
    SessionScenario scenario = session->scenario();
    // Spending the whole balance is allowed: with a score of 70, a price of 70 passes and leaves
    // 0, while a price of 71 returns false before anything is written.
    if (scenario.score < points)
        return false;
    scenario.score -= points;
    session->setScenario(scenario);
    return true;
}

// The user status the plan switch answers with: the session's account after the switch.
Json switchedStatus(const std::shared_ptr<SessionEndpointState> &session, const std::string &reason,
                    const std::string &token)
{
    // Reads the session here rather than taking values from the caller, so the caller has to store
    // the new order first. Without a session the fields come from a default SessionScenario.
    const SessionScenario scenario = session ? session->scenario() : SessionScenario();
    Json payload = Json::object({{"status", text(reason.empty() ? "ok" : "fail")}});
    // A reason turns the status into "fail", but the user and token parts below are still added.
    // That is how this answer differs from one built by refused.
    if (!reason.empty())
        payload.set("reason", text(reason));
    // The score and the traffic go out as numbers, while flow_infinite goes out as the text "true"
    // or "false", not as a JSON boolean.
    payload.set("user", Json::object({{"uid", text(scenario.uid)},
                                      {"name", text(scenario.name)},
                                      {"access", Json::object({{"type", text(scenario.type)}})},
                                      {"score", Json::number(scenario.score)},
                                      {"endtime", text(scenario.endTime)},
                                      {"oid", text(scenario.oid)},
                                      {"allflow", Json::number(scenario.allFlow)},
                                      {"flow_infinite", text(scenario.flowInfinite ? "true" : "false")}}));
    payload.set("token", Json::object({{"id", Json::number(scenario.tokenId)}, {"token", text(token)}}));
    return payload;
}

// Registers the order list and the single-order lookup. In each registration the first path is the
// current one and the second the legacy one, left empty where an endpoint has none.
void addAccessEndpoints(FakeService &service, const std::shared_ptr<AccountEndpointState> &state)
{
    service.addEndpoint({"/api/v3/user/access/get", "/light/dispatch/v2?cmd=accesses", true, true,
                         withToken(state, [](const FakeCall &call, AccountEndpointState &s) {
                             // The list depends on the token: the orders accessesOf gives for it
                             // come first, and those from madeOrders are appended after them.
                             std::vector<Json> accesses = s.accessesOf(call.fields.textOf("token"));
                             for (Json &made : s.madeOrders())
                                 accesses.push_back(std::move(made));
                             return ok({{"accesses", Json::array(std::move(accesses))}});
                         })});
    service.addEndpoint({"/api/v3/access/get", "/api/app/access", true, true,
                         withToken(state, [](const FakeCall &call, AccountEndpointState &s) {
                             const AccountScenario scenario = s.scenario();
                             const std::string oid = call.fields.textOf("oid");
                             // Both this list and the scenario above are held in locals because
                             // the iterators found below point into them and are used until the
                             // reply is built.
                             const std::vector<Json> accesses = s.accessesOf(call.fields.textOf("token"));
                             const auto order = std::find_if(accesses.begin(), accesses.end(),
                                                             [&](const Json &a) { return a.textOf("oid") == oid; });
                             if (order == accesses.end()) {
                                 // The made orders are a fallback, tried only when the token's own
                                 // list lacks the oid. This answer carries just "access"; the
                                 // upgrade lookup further down is not reached for such an order.
                                 if (std::optional<Json> made = s.madeOrder(oid))
                                     return ok({{"access", *made}});
                                 return refused("not found");
                             }
                             std::vector<Json::Member> members{{"access", *order}};
                             const auto upgrade = scenario.upgrades.find(oid);
                             // The upgrade is added only when the client asked for it and the
                             // scenario has one for this oid. Otherwise the member is absent, not
                             // null.
                             if (flagOf(call.fields, "include_upgrade_access") && upgrade != scenario.upgrades.end())
                                 members.push_back({"upgrade_access", upgrade->second});
                             return ok(std::move(members));
                         })});
}

// Registers the coupon and gift card endpoints. Only the redeem handler captures the session,
// because redeeming a card also moves the account's end time.
void addVoucherEndpoints(FakeService &service, const std::shared_ptr<AccountEndpointState> &state,
                         const std::shared_ptr<SessionEndpointState> &session)
{
    service.addEndpoint({"/api/v3/user/coupon/get", "", true, true,
                         withToken(state, [](const FakeCall &, AccountEndpointState &s) {
                             const AccountScenario scenario = s.scenario();
                             return ok({{"unused_coupons", Json::array(scenario.unusedCoupons)},
                                        {"used_coupons", Json::array(scenario.usedCoupons)}});
                         })});
    service.addEndpoint({"/api/v3/store_credit/get", "", true, true,
                         withToken(state, [](const FakeCall &, AccountEndpointState &s) {
                             return ok({{"credits", Json::array(s.scenario().credits)}});
                         })});
    service.addEndpoint({"/api/v3/store_credit/redeem", "/light/dispatch/v2?cmd=card", true, true,
                         withToken(state, [session](const FakeCall &call, AccountEndpointState &s) {
                             const std::string code = call.fields.textOf("cardno");
                             // The outcome is carried out of the edit in these two variables. The
                             // reply is built afterwards, since the callback returns nothing and
                             // its local `refused` hides the function of that name.
                             bool redeemed = false;
                             std::string refusal;
                             s.edit([&](AccountScenario &scenario) {
                                 const auto refused = scenario.redeemRefusals.find(code);
                                 // A configured refusal wins over a redeemable code and leaves
                                 // that code in place. Otherwise the erase both tests and consumes
                                 // the code in one edit, so a second request with the same code
                                 // finds nothing and is refused.
                                 if (refused != scenario.redeemRefusals.end())
                                     refusal = refused->second;
                                 else
                                     redeemed = scenario.redeemableCodes.erase(code) > 0;
                             });
                             if (!refusal.empty())
                                 return refused(refusal);
                             // Reached for an unknown or already consumed code, and also when the
                             // configured refusal is an empty text. An empty card number gets
                             // "invalid input", the rest "not found".
                             if (!redeemed)
                                 return refused(code.empty() ? "invalid input" : "not found");
                             if (session) {
                                 // Sets a fixed end time instead of adding days to the old one, so
                                 // a test can expect the same value whatever the account had
                                 // before. The 30 days in the reply are likewise a constant and
                                 // are not computed from this date.
                                 SessionScenario account = session->scenario();
                                 account.endTime = "2099-06-01 00:00:00";
                                 session->setScenario(account);
                             }
                             return ok({{"cardno", text(code)}, {"days", Json::number(30)}});
                         })});
    // Stores the sender and message on the card itself, so the next store_credit/get shows them.
    // Cards bought with points are found too, because points/redeem adds them to the same list
    // under "number".
    service.addEndpoint({"/api/v3/store_credit/poster/update", "", true, true,
                         withToken(state, [](const FakeCall &call, AccountEndpointState &s) {
                             const std::string code = call.fields.textOf("cardno");
                             bool found = false;
                             s.edit([&](AccountScenario &scenario) {
                                 // The loop does not stop at the first match, so if several cards
                                 // share the number, all of them are updated.
                                 for (Json &credit : scenario.credits) {
                                     if (credit.textOf("number") != code)
                                         continue;
                                     credit.set("sender_name", text(call.fields.textOf("sender_name")));
                                     credit.set("message", text(call.fields.textOf("message")));
                                     found = true;
                                 }
                             });
                             return found ? ok() : refused("not found");
                         })});
}

// Registers check-in, contact names, plan switch, poster e-mail and bookmark logos. The session is
// needed by the plan switch alone, which records the new current order in it.
void addSmallActionEndpoints(FakeService &service, const std::shared_ptr<AccountEndpointState> &state,
                             const std::shared_ptr<SessionEndpointState> &session)
{
    service.addEndpoint({"/api/v3/user/checkin", "/light/dispatch/v2?cmd=checkin", true, true,
                         withToken(state, [](const FakeCall &call, AccountEndpointState &s) {
                             // With skip_checkin set, the request only asks for the counters. It
                             // changes nothing and is answered with "ok" even when the limit is
                             // reached or a refusal is configured.
                             const bool statusQuery = flagOf(call.fields, "skip_checkin");
                             bool counted = false;
                             AccountScenario after;
                             s.edit([&](AccountScenario &scenario) {
                                 // The limit is compared with the account's counter, not the
                                 // device's, though both rise together here. With a limit of 2 and
                                 // an account count of 1, this request raises it to 2 and
                                 // succeeds; the next one leaves it at 2 and is refused.
                                 if (!statusQuery && scenario.checkInRefusal.empty() &&
                                     scenario.accountCheckIns < scenario.checkInLimit) {
                                     ++scenario.deviceCheckIns;
                                     ++scenario.accountCheckIns;
                                     counted = true;
                                 }
                                 // Copied inside the same edit that counts, so the reply reports
                                 // the counters as this request left them, not as a later request
                                 // may have changed them.
                                 after = scenario;
                             });
                             std::vector<Json::Member> counters{
                                 {"current_device_checkin_count", Json::number(after.deviceCheckIns)},
                                 {"current_user_checkin_count", Json::number(after.accountCheckIns)},
                                 {"total_checkin_limit", Json::number(after.checkInLimit)},
                                 {"status_refetch_time", text(after.statusRefetchTime)}};
                             if (statusQuery || counted)
                                 return ok(std::move(counters));
                             // Only a refusal tells the error key and the next possible time. The
                             // counters stay in the reply, so the client can still show the
                             // progress.
                             counters.push_back({"error_key", text(after.checkInErrorKey)});
                             counters.push_back({"next_available_checkin_time", text(after.nextCheckInTime)});
                             // The configured refusal text is used when there is one; an empty one
                             // means that the limit alone stopped the check-in.
                             return refused(after.checkInRefusal.empty() ? "check-in limit reached" : after.checkInRefusal,
                                            std::move(counters));
                         })});
    // Registered without withToken, so it answers without looking at the token. An empty list of
    // names gives an empty "usernames" array, not a refusal.
    service.addEndpoint({"/api/v3/users/contact/get", "", true, true, [state](const FakeCall &) {
                             std::vector<Json> names;
                             for (const std::string &name : state->scenario().contactNames)
                                 names.push_back(text(name));
                             return ok({{"usernames", Json::array(std::move(names))}});
                         }});
    service.addEndpoint({"/api/v3/user/plan/switch", "/api/app/user_plan/switch", true, true,
                         withToken(state, [session](const FakeCall &call, AccountEndpointState &s) {
                             const AccountScenario scenario = s.scenario();
                             const std::string oid = call.fields.textOf("oid");
                             // Ownership is decided by the scenario's own order list. In the demo,
                             // O-1 and O-2 pass, and an unknown oid is refused before the session
                             // is touched.
                             const bool owned = std::any_of(scenario.accesses.begin(), scenario.accesses.end(),
                                                            [&](const Json &a) { return a.textOf("oid") == oid; });
                             if (!owned)
                                 return refused("not found order");
                             const std::string &reason = scenario.planSwitchReason;
                             // "not time" and "not flow" do not stop the switch: the session moves
                             // to the new order, and the answer is "fail" with that reason plus
                             // the user data. Any other non-empty reason ends here and leaves the
                             // session as it was.
                             if (!reason.empty() && reason != "not time" && reason != "not flow")
                                 return refused(reason);
                             // Has to come before switchedStatus, which reads the session again;
                             // in the opposite order the reply would still name the old oid.
                             if (session) {
                                 SessionScenario account = session->scenario();
                                 account.oid = oid;
                                 session->setScenario(account);
                             }
                             return data(switchedStatus(session, reason, call.fields.textOf("token")));
                         })});
    addPosterEmailEndpoint(service, state);
    // Works without a token check, like the contact names. The address must equal a key of
    // webLogos as written: "docs.example.com" finds its demo entry, while the same host with a
    // scheme in front gets the default picture.
    service.addEndpoint({"/api/v3/web-logo", "", true, true, [state](const FakeCall &call) {
                             const std::string url = call.fields.textOf("url");
                             if (url.empty())
                                 return refused("invalid url");
                             // Kept as a local copy because `answer` refers into it, also across
                             // the sleep below, during which a test may change the shared
                             // scenario.
                             const AccountScenario scenario = state->scenario();
                             const auto listed = scenario.webLogos.find(url);
                             if (listed == scenario.webLogos.end()) {
                                 // An address that is not listed gets the default picture. With no
                                 // default set, the reply is "ok" without base64_logo, the same as
                                 // for an Empty entry.
                                 if (scenario.webLogoBase64.empty())
                                     return ok();
                                 return ok({{"base64_logo", text(scenario.webLogoBase64)}});
                             }
                             const WebLogoAnswer &answer = listed->second;
                             switch (answer.kind) {
                             case WebLogoAnswer::Kind::Failing:
                                 return refused(answer.refusal);
                             case WebLogoAnswer::Kind::Empty:
                                 return ok();
                             case WebLogoAnswer::Kind::Late:
                                 // Holds back the reply by blocking the thread that runs this
                                 // handler, then leaves the switch and sends the same kind of
                                 // answer as Fast. The client's timeout is what makes the
                                 // difference visible.
                                 std::this_thread::sleep_for(scenario.webLogoLateDelay);
                                 break;
                             case WebLogoAnswer::Kind::Fast:
                                 break;
                             }
                             return ok({{"base64_logo", text(answer.base64)}});
                         }});
}

// Registers the points and agent endpoints. Points are taken from the session's balance through
// spend, while agent data, cards and history belong to the account scenario.
void addPointsEndpoints(FakeService &service, const std::shared_ptr<AccountEndpointState> &state,
                        const std::shared_ptr<SessionEndpointState> &session)
{
    service.addEndpoint({"/api/v3/points/redeem", "/light/dispatch/v2?cmd=exchange", true, true,
                         withToken(state, [session](const FakeCall &call, AccountEndpointState &s) {
                             const std::string method = call.fields.textOf("redeem_method");
                             // The method and the pid are checked before spend, so a malformed
                             // request costs no points.
                             if (method != "plan" && method != "store_credit")
                                 return refused("invalid redeem method");
                             if (call.fields.textOf("pid").empty())
                                 return refused("not found pid");
                             // The price is the same for both methods and does not depend on the
                             // pid. This is the last check; the points are gone once it passes.
                             if (!spend(session, s.scenario().pointsPerPlan))
                                 return refused("not enough score");
                             if (method == "plan")
                                 return ok({{"points", Json::number(scoreOf(session))}});
                             // The card number is made from the balance left after spending: a
                             // score of 170 and a price of 70 give "SC-100".
                             const std::string number = "SC-" + std::to_string(scoreOf(session));
                             Json credit = Json::object({{"number", text(number)}, {"state", text("enable")},
                                                         {"plan_name", text(call.fields.textOf("pid"))}});
                             // Adds a copy, since the reply still needs the card. From here on
                             // store_credit/get lists it and poster/update can find it by its
                             // number.
                             s.edit([&](AccountScenario &scenario) { scenario.credits.push_back(credit); });
                             // The card as the points pages read it, under the names the service gives it.
                             return ok({{"store_credit", credit}, {"cardno", text(number)}, {"card", credit}});
                         })});
    service.addEndpoint({"/api/v3/user/points_history", "/api/app/user/points_history", true, true,
                         withToken(state, [](const FakeCall &, AccountEndpointState &s) {
                             return ok({{"points_histories", Json::array(s.scenario().pointsHistory)}});
                         })});
    service.addEndpoint({"/api/v3/user/agent/status", "", true, true,
                         withToken(state, [](const FakeCall &, AccountEndpointState &s) {
                             const std::optional<Json> agent = s.scenario().agent;
                             if (!agent)
                                 return refused("not active agent");
                             return ok({{"agent", *agent}});
                         })});
    service.addEndpoint({"/api/v3/user/agent/apply", "", true, true,
                         withToken(state, [session](const FakeCall &, AccountEndpointState &s) {
                             std::optional<Json> agent;
                             bool open = false;
                             s.edit([&](AccountScenario &scenario) {
                                 // An application is accepted only while applications are open and
                                 // no agent exists. The first one creates the agent, so repeating
                                 // it answers "application closed". Test and creation share one
                                 // edit, which keeps two requests from both passing.
                                 open = scenario.agentApplyOpen && !scenario.agent;
                                 if (open) {
                                     const std::string uid = session ? session->scenario().uid : "1001";
                                     // A new agent starts "in_review", whereas the withdrawal
                                     // below demands "active". No endpoint here changes the
                                     // status, so a test has to do it through the scenario.
                                     scenario.agent = Json::object({{"id", Json::number(7)}, {"uid", text(uid)},
                                                                    {"status", text("in_review")}});
                                 }
                                 agent = scenario.agent;
                             });
                             if (!open)
                                 return refused("application closed");
                             return ok({{"agent", *agent}});
                         })});
    service.addEndpoint({"/api/v3/user/agent/update", "", true, true,
                         withToken(state, [](const FakeCall &call, AccountEndpointState &s) {
                             const Json *email = call.fields.find("email");
                             const Json *wallet = call.fields.find("usdt_wallet_address");
                             // Both fields must be present, but either may be null, which means
                             // "leave this value as it is". That makes a missing field an error
                             // and a null one a valid request.
                             if (!email || !wallet)
                                 return refused("invalid input");
                             std::optional<Json> agent;
                             bool valid = true;
                             s.edit([&](AccountScenario &scenario) {
                                 if (!scenario.agent)
                                     return;
                                 // The wallet is checked before either value is set, so a refused
                                 // request does not leave a new e-mail behind. Seven characters
                                 // are too few, eight are enough.
                                 if (!wallet->isNull() && wallet->text().size() < 8) {
                                     valid = false;
                                     return;
                                 }
                                 if (!email->isNull())
                                     scenario.agent->set("email", *email);
                                 if (!wallet->isNull())
                                     scenario.agent->set("usdt_wallet_address", *wallet);
                                 agent = scenario.agent;
                             });
                             // Checked before the agent, because a wallet refusal also leaves
                             // `agent` empty and would otherwise be reported as "not active
                             // agent".
                             if (!valid)
                                 return refused("invalid withdrawal info");
                             if (!agent)
                                 return refused("not active agent");
                             return ok({{"agent", *agent}});
                         })});
    service.addEndpoint({"/api/v3/user/usdt/withdrawal-options", "", true, true,
                         withToken(state, [](const FakeCall &, AccountEndpointState &s) {
                             return ok({{"options", Json::array(s.scenario().withdrawalOptions)}});
                         })});
    service.addEndpoint({"/api/v3/user/usdt/withdraw", "", true, true,
                         withToken(state, [session](const FakeCall &call, AccountEndpointState &s) {
                             const AccountScenario scenario = s.scenario();
                             // Having an agent is not enough; its status must be "active". The
                             // check comes first, so other accounts get this reason even for an
                             // unknown option.
                             if (!scenario.agent || scenario.agent->textOf("status") != "active")
                                 return refused("not active agent");
                             const std::string id = call.fields.textOf("option_id");
                             const auto option =
                                 std::find_if(scenario.withdrawalOptions.begin(), scenario.withdrawalOptions.end(),
                                              [&](const Json &o) { return o.textOf("id") == id; });
                             if (option == scenario.withdrawalOptions.end())
                                 return refused("invalid option");
                             long long points = 0;
                             try {
                                 // The option stores its points as text. If stoll cannot read a
                                 // number from it, or the number is out of range, it throws, the
                                 // empty catch keeps `points` at 0, and the withdrawal then costs
                                 // nothing.
                                 points = std::stoll(option->textOf("points"));
                             } catch (...) {
                             }
                             if (!spend(session, points))
                                 return refused("not enough score");
                             // The points reported are the balance left, not the price. With the
                             // demo's option w1 and a score of 150, the reply holds the id "w-w1"
                             // and 50 points.
                             return ok({{"withdrawal_id", text("w-" + id)}, {"points", Json::number(scoreOf(session))}});
                         })});
}

}  // namespace

// Starts from the defaults of AccountScenario and fills only what the demo shows, so anything not
// assigned below keeps its default.
AccountScenario demoAccountScenario()
{
    AccountScenario scenario;
    // A poster e-mail to one of these addresses shows each outcome the poster pages handle.
    scenario.posterEmail.byRecipient = {
        {"refused@example.com", {PosterEmailAnswer::Kind::Refused, "mailbox full"}},
        {"failing@example.com", {PosterEmailAnswer::Kind::Failing, "mail relay down"}},
        {"slow@example.com", {PosterEmailAnswer::Kind::Slow}},
    };
    // Two earlier orders as the service lists them: the plan's name, its length in seconds, the devices it
    // allows, when it was paid and when it ends.
    constexpr long long kMonthSeconds = 31LL * 24 * 3600;
    // A week is 604,800 seconds and the 31-day month above 2,678,400. Both are sent as "time",
    // independently of the "end" given for each order.
    constexpr long long kWeekSeconds = 7LL * 24 * 3600;
    // Names and amounts are strings that themselves hold JSON, hence the escaped quotes. O-2 is
    // enabled and ends in 2099, so it stays current; O-1 is disabled and ended seven days after it
    // was paid, which gives the list one order of each state.
    scenario.accesses = {
        Json::object({{"oid", text("O-2")}, {"pid", text("vip-month")}, {"state", text("enable")},
                      {"name", text("{\"en\": \"VIP Monthly\", \"cn\": \"VIP 月度\"}")}, {"type", text("vip")},
                      {"time", Json::number(kMonthSeconds)}, {"paytime", text("2025-03-01 10:00:00")},
                      {"end", text("2099-03-01 10:00:00")}, {"payamount", text("{\"rmb\": 3000}")},
                      {"link", Json::number(2)}}),
        Json::object({{"oid", text("O-1")}, {"pid", text("vip-week")}, {"state", text("disable")},
                      {"name", text("{\"en\": \"VIP Weekly\", \"cn\": \"VIP 周卡\"}")}, {"type", text("vip")},
                      {"time", Json::number(kWeekSeconds)}, {"paytime", text("2025-01-01 10:00:00")},
                      {"end", text("2025-01-08 10:00:00")}, {"payamount", text("{\"rmb\": 1000}")},
                      {"link", Json::number(1)}}),
    };
    // One coupon of each kind the coupon center tells apart, and one already spent.
    scenario.unusedCoupons = {
        Json::object({{"code", text("SPRING20")}, {"discount_type", text("percentage")}, {"discount_amount", text("20")},
                      {"desc", text("{\"en\": \"Spring sale\", \"cn\": \"春季特惠\"}")},
                      {"end_time", text("2099-01-01 00:00:00")}}),
        Json::object({{"code", text("SAVE9")}, {"discount_type", text("fixed")}, {"discount_amount", text("9.5")},
                      {"minimum_order_amount", text("30")}, {"currency", text("rmb")},
                      {"end_time", text("2099-02-01 00:00:00")}}),
        Json::object({{"code", text("DAYS3")}, {"discount_type", text("extra_days")}, {"discount_amount", text("4320")}}),
    };
    scenario.usedCoupons = {Json::object({{"code", text("WELCOME50")}, {"discount_type", text("percentage")},
                                          {"discount_amount", text("50")}, {"used_time", text("2025-01-15 09:30:00")}})};
    // A card in each state the list shows.
    scenario.credits = {
        Json::object({{"number", text("GIFT-1")}, {"state", text("enable")},
                      {"plan_name", text("{\"en\": \"One month\", \"cn\": \"一个月\"}")},
                      {"expiration_date", text("2099-03-01 00:00:00")}, {"sender_name", text("Ann")},
                      {"message", text("Happy birthday!")}}),
        Json::object({{"number", text("GIFT-0")}, {"state", text("used")},
                      {"plan_name", text("{\"en\": \"One week\", \"cn\": \"一周\"}")},
                      {"redeemer", text("2002")}, {"redeem_time", text("2025-02-10 12:00:00")}}),
        Json::object({{"number", text("GIFT-9")}, {"state", text("expired")},
                      {"expiration_date", text("2025-01-01 00:00:00")}}),
    };
    // Bookmark logos: a picture at once for most sites; the defaults' "Wiki" only after the app stopped
    // waiting, "Maps" without a logo and "Shop" refused, so each tile state shows.
    const std::string dataPrefix = "data:image/bmp;base64,";
    // The logo endpoint sends bare base64, so the 22 characters of the prefix are cut off. The cut
    // goes by length alone: if bmpDataAddress produced another media type, the prefix constant
    // would have to change with it.
    scenario.webLogoBase64 = bmpDataAddress(48, 48, 0x1E88E5, 0x43A047).substr(dataPrefix.size());
    scenario.webLogos = {
        {"docs.example.com", {WebLogoAnswer::Kind::Fast, bmpDataAddress(48, 48, 0x3949AB, 0x00ACC1).substr(dataPrefix.size())}},
        {"news.example.com", {WebLogoAnswer::Kind::Fast, bmpDataAddress(48, 48, 0xE53935, 0xFB8C00).substr(dataPrefix.size())}},
        {"wiki.example.com", {WebLogoAnswer::Kind::Late, bmpDataAddress(48, 48, 0x6D4C41, 0xFDD835).substr(dataPrefix.size())}},
        {"maps.example.com", {WebLogoAnswer::Kind::Empty, {}}},
        {"shop.example.com", {WebLogoAnswer::Kind::Failing, {}}},
    };
    // GIFT-2 can be redeemed once per scenario, and GIFT-USED is refused each time with its own
    // reason. The cards in the credits list above are not redeemable codes, so entering GIFT-1
    // answers "not found".
    scenario.redeemableCodes = {"GIFT-2"};
    scenario.redeemRefusals = {{"GIFT-USED", "card already redeemed"}};
    // One entry of every kind the service reports, in no particular order: the app sorts them.
    scenario.pointsHistory = {
        Json::object({{"type", text("referral")}, {"points", Json::number(50)}, {"created", text("2025-02-01 08:00:00")}}),
        Json::object({{"type", text("referee_buy")}, {"points", Json::number(30)}, {"desc", text("One month")},
                      {"amount", text("30.5")}, {"currency", text("usd")}, {"created", text("2025-02-03 09:30:00")}}),
        Json::object({{"type", text("redeem")}, {"points", Json::number(-70)}, {"desc", text("7 days")},
                      {"created", text("2025-02-05 12:00:00")}}),
        Json::object({{"type", text("redeem_sc")}, {"points", Json::number(-70)}, {"desc", text("7 days")},
                      {"cardno", text("GIFT-1")}, {"status", text("enable")}, {"created", text("2025-02-06 12:00:00")}}),
        Json::object({{"type", text("redeem_usdt")}, {"points", Json::number(-100)}, {"status", text("pending")},
                      {"created", text("2025-02-07 15:00:00")}}),
        Json::object({{"type", text("adjustment")}, {"points", Json::number(5)}, {"created", text("2025-02-08 10:00:00")}}),
        Json::object({{"type", text("redeem_lucky_spin")}, {"points", Json::number(-10)}, {"created", text("2025-02-09 10:00:00")}}),
        Json::object({{"type", text("reward_lucky_spin")}, {"points", Json::number(20)}, {"reward_type", text("point")},
                      {"created", text("2025-02-09 10:01:00")}}),
        Json::object({{"type", text("referral")}, {"points", Json::number(50)}}),
    };
    // The points are text here, which is why the withdraw handler parses them. The id is what the
    // client sends back as option_id.
    scenario.withdrawalOptions = {Json::object({{"id", text("w1")}, {"points", text("100")}, {"amount", text("10")},
                                                {"currency", text("usdt")}})};
    return scenario;
}

// Registers all groups on the service. The session may be null: spending then passes unchecked,
// balances read 0, and redeeming or switching records nothing in a session. The account state is
// required, since the handlers use it without a check.
void addAccountEndpoints(FakeService &service, std::shared_ptr<AccountEndpointState> state,
                         std::shared_ptr<SessionEndpointState> session)
{
    addAccessEndpoints(service, state);
    addVoucherEndpoints(service, state, session);
    addSmallActionEndpoints(service, state, session);
    addPointsEndpoints(service, state, session);
}

}  // namespace mirrow::fake
