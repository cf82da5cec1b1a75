/*
 * Answers the account requests of a fake service (sign-in, sign-up, codes, passwords, guest
 * sessions and contacts) from a scenario held in memory. addAccountAuthEndpoints registers each
 * route with its handler wrapped by guarded, which takes the state's lock and gives a refusal set
 * for that path before the handler can run. Handlers find an account in the scenario, change it in
 * place and reply through ok or refuse. Two orders matter: a stored code must exist before
 * sign-up, password change or contact confirmation succeeds, and the token from signIn opens the
 * password reset and contact calls.
 */
#include "account_auth_endpoints.h"

#include "device_records.h"

#include <algorithm>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json text(const std::string &value) { return Json::string(value); }

FakeReply ok(Json data = Json::object())
{
    data.set("status", text("ok"));
    return {200, Json::object({{"data", std::move(data)}})};
}

// Carries the same 200 as a success, so a client has to read data.status to tell them apart. With
// an empty reason the field is left out altogether, not sent as empty text.
FakeReply refuse(const std::string &reason, Json data = Json::object())
{
    data.set("status", text("fail"));
    if (!reason.empty())
        data.set("reason", text(reason));
    return {200, Json::object({{"data", std::move(data)}})};
}

// The result points into scenario.accounts, so it is good only while the lock is held and until
// the vector grows or is replaced. Unset emails and phones are skipped, otherwise an empty name
// would match the first account without one. The first match wins.
AuthAccount *findAccount(AuthScenario &scenario, const std::string &name)
{
    for (AuthAccount &account : scenario.accounts)
        if (account.name == name || (!account.email.empty() && account.email == name) ||
            (!account.phone.empty() && account.phone == name))
            return &account;
    return nullptr;
}

// The checks sign-in and the device-limit query share; an empty reason lets the request through.
std::string credentialRefusal(const AuthAccount *account, const std::string &password, const std::string &type)
{
    // The order decides which reason is given when several apply: a wrong password on an inactive
    // account answers "invalid user or password". An unknown name with type "email" answers "not
    // found email".
    if (!account)
        return type.empty() ? "not found" : "not found " + type;
    if (account->password != password)
        return "invalid user or password";
    if (!account->active)
        return "not active user";
    if (account->suspicious)
        return "suspicious activity";
    return {};
}

Json deviceRecords(const AuthAccount &account)
{
    std::vector<Json> devices;
    for (long long id : account.deviceIds)
        devices.push_back(deviceRecord(id, otherDeviceOf(id)));
    return Json::array(std::move(devices));
}

// A handler that first answers the refusal a test set for its path (an empty one: a refusal without reason).
FakeHandler guarded(std::shared_ptr<AuthEndpointState> state, std::string path,
                    std::function<FakeReply(AuthEndpointState &, const FakeCall &)> handle)
{
    // The closure shares ownership of the state, so the state lives as long as the registered
    // handler does.
    return [state = std::move(state), path = std::move(path), handle = std::move(handle)](const FakeCall &call) {
        // Held through the whole handler, so no other request can come between finding an account
        // and changing it. Handlers use locked() for the live scenario; scenario() takes a lock
        // itself and returns a copy.
        std::lock_guard lock(state->mutex());
        const auto refusal = state->locked().refusals.find(path);
        if (refusal != state->locked().refusals.end())
            return refuse(refusal->second);
        return handle(*state, call);
    };
}

// Checks the credentials as signIn does but changes nothing: no device is added and no token is
// issued.
FakeReply checkDeviceLimit(AuthEndpointState &state, const FakeCall &call)
{
    AuthScenario &scenario = state.locked();
    const AuthAccount *account = findAccount(scenario, call.fields.textOf("name"));
    const std::string refusal = credentialRefusal(account, call.fields.textOf("password"), call.fields.textOf("type"));
    if (!refusal.empty())
        return refuse(refusal);
    // The account is full once it reaches the limit: with a limit of 3, two devices pass and three
    // are refused. The refusal lists the current devices, whose ids signIn accepts as tid.
    if (account->deviceIds.size() >= scenario.deviceLimit)
        return refuse("invalid link", Json::object({{"tokens", deviceRecords(*account)}}));
    return ok();
}

FakeReply signIn(AuthEndpointState &state, const FakeCall &call)
{
    AuthScenario &scenario = state.locked();
    AuthAccount *account = findAccount(scenario, call.fields.textOf("name"));
    const std::string refusal = credentialRefusal(account, call.fields.textOf("password"), call.fields.textOf("type"));
    if (!refusal.empty())
        return refuse(refusal);
    if (account->deviceIds.size() >= scenario.deviceLimit) {
        // Only a sign-in that names one of the account's devices may take its place.
        const std::string tid = call.fields.textOf("tid");
        // Ids are compared as text, so an empty or non-numeric tid simply matches nothing and
        // needs no parsing.
        auto replaced = std::find_if(account->deviceIds.begin(), account->deviceIds.end(),
                                     [&](long long id) { return std::to_string(id) == tid; });
        if (replaced == account->deviceIds.end())
            return refuse("invalid link");
        // Removing one before adding one keeps the count steady: devices 5, 6 and 7 with tid "6"
        // become 5, 7 and the new id.
        account->deviceIds.erase(replaced);
    }
    const long long id = state.nextId();
    account->deviceIds.push_back(id);
    // The id keeps tokens of the same account apart; uid "3001" with id 12 gives "tok-3001-12".
    const std::string token = "tok-" + account->uid + "-" + std::to_string(id);
    // Keeps the name and not a pointer, because a later sign-up can move the accounts in memory.
    state.sessions()[token] = account->name;
    return ok(Json::object({{"token", Json::object({{"id", Json::number(id)}, {"token", text(token)}})},
                            {"user", Json::object({{"uid", text(account->uid)}, {"name", text(account->name)}})}}));
}

// Serves two routes with opposite conditions: a sign-up needs a name that is still free, a
// password reset needs one that exists.
FakeReply sendCode(AuthEndpointState &state, const FakeCall &call, bool forSignUp)
{
    AuthScenario &scenario = state.locked();
    const std::string name = call.fields.textOf("name");
    const std::string type = call.fields.textOf("type");
    const AuthAccount *account = findAccount(scenario, name);
    if (forSignUp && account)
        return refuse("already exists");
    if (!forSignUp && !account)
        return refuse(type.empty() ? "not found" : "not found " + type);
    // Stored under the name exactly as sent, replacing an earlier code. A reset requested by email
    // must therefore be completed with that email, even though findAccount would also accept the
    // account's name.
    state.pendingCodes()[name] = scenario.issuedCode;
    Json data = Json::object({{"contact", text(name)}, {"contact_type", text(type)}});
    // Only the username type gets a picture in the reply.
    if (type == "username")
        data.set("base64_verification_image", text(scenario.captchaImage));
    return ok(std::move(data));
}

// False when no code was sent for the key, so an empty code cannot pass by default. The code is
// not used up here; callers erase it after a match, which leaves it valid for another try after a
// wrong entry.
bool codeMatches(AuthEndpointState &state, const std::string &key, const std::string &code)
{
    const auto pending = state.pendingCodes().find(key);
    return pending != state.pendingCodes().end() && pending->second == code;
}

FakeReply signUp(AuthEndpointState &state, const FakeCall &call)
{
    AuthScenario &scenario = state.locked();
    const std::string name = call.fields.textOf("name");
    // Checked again although sendCode did so, since the name may have been taken between the two
    // requests.
    if (findAccount(scenario, name))
        return refuse("already exists");
    if (!codeMatches(state, name, call.fields.textOf("code")))
        return refuse("invalid code");
    state.pendingCodes().erase(name);
    AuthAccount account;
    account.name = name;
    account.password = call.fields.textOf("password");
    // Counted before the new account is added: with one account present, the new one gets "3001".
    account.uid = std::to_string(3000 + scenario.accounts.size());
    const std::string type = call.fields.textOf("type");
    // With a type other than email or phone, both contacts stay empty and the account is found by
    // its name alone.
    if (type == "email")
        account.email = name;
    if (type == "phone")
        account.phone = name;
    // As the service does, a new account starts on the sign-up's free order, paid when the account began.
    account.initTime = serviceTime(std::chrono::system_clock::now());
    account.oid = "signup-" + account.uid;
    account.accessType = "free";
    account.endTime = serviceTime(std::chrono::system_clock::now() + std::chrono::hours(24));
    account.allFlow = 1073741824;
    // Built from the account's own order fields, so the list and those fields agree on order id,
    // type and times.
    account.accesses = std::vector<Json>{Json::object({{"oid", text(account.oid)},
                                                       {"state", text("enable")},
                                                       {"type", text(account.accessType)},
                                                       {"name", text("Welcome")},
                                                       {"paytime", text(account.initTime)},
                                                       {"end", text(account.endTime)},
                                                       {"payamount", text("{}")},
                                                       {"link", text("1")}})};
    // May reallocate the vector, which invalidates pointers from findAccount; none is held here.
    // The reply has no token, so the client still has to sign in.
    scenario.accounts.push_back(account);
    return ok();
}

// The code stands in for the old password, and no session token is needed.
FakeReply changePassword(AuthEndpointState &state, const FakeCall &call)
{
    AuthScenario &scenario = state.locked();
    const std::string name = call.fields.textOf("name");
    AuthAccount *account = findAccount(scenario, name);
    if (!account)
        return refuse("not found");
    if (!codeMatches(state, name, call.fields.textOf("code")))
        return refuse("invalid code");
    state.pendingCodes().erase(name);
    account->password = call.fields.textOf("password");
    return ok();
}

FakeReply guestSession(AuthEndpointState &state, const FakeCall &call)
{
    AuthScenario &scenario = state.locked();
    // The tunnel core's proof takes the place of the app's signature.
    if ((!scenario.guestSecurityVersion.empty() && call.fields.textOf("security_version") != scenario.guestSecurityVersion) ||
        (!scenario.guestSign.empty() && call.fields.textOf("sign") != scenario.guestSign))
        return refuse("invalid sign");
    // Sends text where a client expects an object, to exercise its handling of a malformed reply.
    if (scenario.guestMalformed)
        return ok(Json::object({{"guest", text("unavailable")}}));
    // Guests draw on the same id sequence as devices. Id 5 gives token "guest-5" and uid 9005,
    // which is stored as text but sent as a number.
    const long long id = state.nextId();
    const std::string token = "guest-" + std::to_string(id);
    state.guests()[token] = std::to_string(9000 + id);
    Json guest = Json::object(
        {{"token", Json::object({{"token", text(token)},
                                 {"app", text(call.fields.textOf("app"))},
                                 {"uid", Json::number(9000 + id)},
                                 {"created", text("2024-05-01 08:00:00")},
                                 {"roles", text(scenario.guestRoles)}})},
         {"access", Json::object({{"oid", Json::number(77)},
                                  {"type", text("guest")},
                                  {"end", text("2099-01-01 00:00:00")},
                                  {"flow", text("1073741824")}})}});
    return ok(Json::object({{"guest", std::move(guest)}}));
}

// The account a session token belongs to; none for a token the service did not hand out.
AuthAccount *sessionAccount(AuthEndpointState &state, const FakeCall &call)
{
    const auto session = state.sessions().find(call.fields.textOf("token"));
    // Goes from token to name to account, so it is also null when the scenario has been replaced
    // and no longer has that name. Callers need just one null check.
    return session == state.sessions().end() ? nullptr : findAccount(state.locked(), session->second);
}

FakeReply resetPassword(AuthEndpointState &state, const FakeCall &call)
{
    AuthAccount *account = sessionAccount(state, call);
    if (!account)
        return refuse("invalid token");
    const std::string next = call.fields.textOf("new_password");
    // Reusing the current password is refused, and with the same reason text as a taken name.
    if (next == account->password)
        return refuse("already exists");
    account->password = next;
    return ok();
}

FakeReply sendContactCode(AuthEndpointState &state, const FakeCall &call)
{
    AuthAccount *account = sessionAccount(state, call);
    if (!account)
        return refuse("invalid token");
    if (call.fields.textOf("password") != account->password)
        return refuse("invalid password");
    const std::string contact = call.fields.textOf("contact");
    const AuthAccount *owner = findAccount(state.locked(), contact);
    // The account's own contact is let through, so it can be verified again; only one that belongs
    // to another account is refused.
    if (owner && owner != account)
        return refuse("already exists");
    // The key is the contact, not the account name, and confirmContact looks it up the same way.
    state.pendingCodes()[contact] = state.locked().issuedCode;
    return ok();
}

FakeReply confirmContact(AuthEndpointState &state, const FakeCall &call)
{
    AuthAccount *account = sessionAccount(state, call);
    if (!account)
        return refuse("invalid token");
    if (call.fields.textOf("password") != account->password)
        return refuse("invalid password");
    const std::string contact = call.fields.textOf("contact");
    if (!codeMatches(state, contact, call.fields.textOf("code")))
        return refuse("invalid code");
    // Makes the code single-use. The type then picks the field: "phone" sets the phone, anything
    // else the email. The account name stays as it was, so sessions still resolve.
    state.pendingCodes().erase(contact);
    (call.fields.textOf("type") == "phone" ? account->phone : account->email) = contact;
    return ok();
}

}  // namespace

// Returns a copy, so changes to it have no effect until they are passed to setScenario.
AuthScenario AuthEndpointState::scenario() const
{
    std::lock_guard lock(m_mutex);
    return m_scenario;
}

// Replaces the scenario only; sessions, guests and pending codes from earlier requests stay.
void AuthEndpointState::setScenario(AuthScenario scenario)
{
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(scenario);
}

// Runs the change under the lock, so reading and updating form one step. The reference must not be
// kept after the callback returns.
void AuthEndpointState::edit(const std::function<void(AuthScenario &)> &change)
{
    std::lock_guard lock(m_mutex);
    change(m_scenario);
}

AuthAccount authAccount(std::string name, std::string password, std::vector<long long> deviceIds)
{
    AuthAccount made;
    made.name = std::move(name);
    made.password = std::move(password);
    made.deviceIds = std::move(deviceIds);
    return made;
}

// Matches the name only, unlike findAccount, which also accepts an email or phone. The result is a
// copy the caller owns, or null for an unknown name.
std::unique_ptr<AuthAccount> AuthEndpointState::account(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    for (const AuthAccount &account : m_scenario.accounts)
        if (account.name == name)
            return std::make_unique<AuthAccount>(account);
    return nullptr;
}

AuthScenario demoAuthScenario()
{
    AuthScenario scenario;
    AuthAccount demo;
    demo.name = "demo@example.com";
    demo.email = demo.name;
    demo.password = "demo-pass-1";
    scenario.accounts.push_back(demo);
    return scenario;
}

void addAccountAuthEndpoints(FakeService &service, std::shared_ptr<AuthEndpointState> state)
{
    // An empty legacy path marks a route that has only the current one.
    struct Route {
        std::string current;
        std::string legacy;
        bool sign;
        std::function<FakeReply(AuthEndpointState &, const FakeCall &)> handle;
    };
    const std::vector<Route> routes = {
        {"/api/v3/user/check-device-limit", "/light/dispatch/v2?cmd=catuser", true, checkDeviceLimit},
        {"/api/v3/user/signin", "/light/dispatch/v2?cmd=signin", true, signIn},
        {"/api/v3/send_verification/signup", "/light/email/verifywithapp/v2", true,
         [](AuthEndpointState &s, const FakeCall &c) { return sendCode(s, c, true); }},
        {"/api/v3/send_verification/password_reset", "/light/email/verifywithappchange/v2", true,
         [](AuthEndpointState &s, const FakeCall &c) { return sendCode(s, c, false); }},
        {"/api/v3/username/suggestion", "", true,
         [](AuthEndpointState &s, const FakeCall &) {
             // Names are passed on as the scenario lists them, without checking whether an account
             // already uses one.
             std::vector<Json> names;
             for (const std::string &name : s.locked().suggestions)
                 names.push_back(text(name));
             return ok(Json::object({{"username_suggestions", Json::array(std::move(names))}}));
         }},
        {"/api/v3/user/signup", "/light/dispatch/v2?cmd=signup_verify", true, signUp},
        {"/api/v3/user/change", "/light/dispatch/v2?cmd=change", true, changePassword},
        // Signed by the tunnel core's proof, not by the app.
        {"/api/v3/guest/get", "", false, guestSession},
        {"/api/v3/users/password/reset", "", true, resetPassword},
        {"/api/v3/users/contact/verify/send", "", true, sendContactCode},
        {"/api/v3/users/contact/verify/confirm", "", true, confirmContact},
    };
    for (const Route &route : routes)
        service.addEndpoint({route.current, route.legacy, true, route.sign, guarded(state, route.current, route.handle)});
}

}  // namespace mirrow::fake
