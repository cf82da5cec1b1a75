/*
 * Answers a session token with the status record of the account or guest behind it, and tells the
 * access list which orders that account keeps for itself. Both jobs share one AuthEndpointState:
 * each handler takes its mutex, resolves the token to a sign-in name and the name to an account,
 * and builds its result before the lock goes. The status request looks among the guests first and
 * tries the accounts only when the token is not there.
 */
#include "account_status_endpoints.h"

#include <algorithm>

#include "device_records.h"

#include "account_auth_endpoints.h"
#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json statusText(const std::string &value) { return Json::string(value); }

// The refusal is told in the body alone: the reply still carries 200, so a caller has to read
// "status" and "reason" inside "data".
FakeReply statusRefusal(const std::string &reason)
{
    return {200, Json::object({{"data", Json::object({{"status", statusText("fail")}, {"reason", statusText(reason)}})}})};
}

// The account a session token belongs to, looked up by the name the sign-in recorded.
const AuthAccount *accountOfToken(AuthEndpointState &state, const std::string &token)
{
    // The caller must hold the state's mutex, and keep it for as long as it uses the result, which
    // points into the state's own account list.
    const auto session = state.sessions().find(token);
    if (session == state.sessions().end())
        return nullptr;
    for (const AuthAccount &account : state.locked().accounts)
        if (account.name == session->second)
            return &account;
    // A session whose recorded name matches no account ends here, and callers treat it like an
    // unknown token.
    return nullptr;
}

Json accountStatus(const AuthAccount &account, const std::string &token, const std::string &callerDevice)
{
    Json user = Json::object({{"uid", statusText(account.uid)},
                              {"name", statusText(account.name)},
                              {"access", Json::object({{"type", statusText(account.accessType)}})},
                              {"endtime", statusText(account.endTime)},
                              {"initime", statusText(account.initTime)},
                              {"allflow", Json::number(account.allFlow)}});
    // Empty optional fields are left out of the record altogether instead of being sent as empty
    // texts.
    if (!account.oid.empty())
        user.set("oid", statusText(account.oid));
    if (!account.email.empty())
        user.set("email", statusText(account.email));
    // The service sends the roles as a list; only the guest token carries them as one text.
    if (!account.roles.empty()) {
        std::vector<Json> roles;
        std::size_t from = 0;
        while (from <= account.roles.size()) {
            // Without a further comma find gives npos, which min turns into the end of the text.
            // For "a,,b" the steps are "a", an empty part that is skipped, then "b"; from becomes
            // 5, past the size of 4, and the loop ends.
            const std::size_t comma = std::min(account.roles.find(',', from), account.roles.size());
            if (comma > from)
                roles.push_back(statusText(account.roles.substr(from, comma - from)));
            from = comma + 1;
        }
        user.set("roles", Json::array(std::move(roles)));
    }
    if (!account.phone.empty())
        user.set("phone", statusText(account.phone));
    // The sign-in adds the caller's device last: that record is the caller's own.
    std::vector<Json> devices;
    for (std::size_t i = 0; i < account.deviceIds.size(); ++i) {
        const long long id = account.deviceIds[i];
        // With ids {4, 7} and a caller device, 7 carries the caller's device and 4 gets
        // otherDeviceOf(4). If the request names no device, the last record is filled like the
        // others.
        const bool own = i + 1 == account.deviceIds.size() && !callerDevice.empty();
        devices.push_back(deviceRecord(id, own ? callerDevice : otherDeviceOf(id)));
    }
    return Json::object({{"status", statusText("ok")},
                         {"user", std::move(user)},
                         {"token", Json::object({{"token", statusText(token)}})},
                         {"tokens", Json::array(std::move(devices))}});
}

// A guest session has no account name, so it does not count as signed in.
Json guestStatus(const std::string &uid, const std::string &token)
{
    Json user = Json::object({{"uid", statusText(uid)},
                              {"name", statusText("")},
                              {"access", Json::object({{"type", statusText("guest")}})},
                              {"endtime", statusText("2099-01-01 00:00:00")},
                              {"allflow", Json::number(1073741824)}});
    return Json::object({{"status", statusText("ok")},
                         {"user", std::move(user)},
                         {"token", Json::object({{"token", statusText(token)}})},
                         {"tokens", Json::array({})}});
}

}  // namespace

AccountEndpointState::OwnAccesses ownAccessesOf(std::shared_ptr<AuthEndpointState> state)
{
    return [state = std::move(state)](const std::string &token) -> std::optional<std::vector<Json>> {
        // AccountEndpointState::accessesOf calls this after releasing its own mutex, so the two
        // locks are not nested. The accesses are copied out while this lock is held.
        std::lock_guard lock(state->mutex());
        const AuthAccount *account = accountOfToken(*state, token);
        return account ? account->accesses : std::nullopt;
    };
}

void addAccountStatusEndpoint(FakeService &service, std::shared_ptr<AuthEndpointState> state)
{
    service.addEndpoint({"/api/v3/user/get", "/light/dispatch/v2?cmd=status", true, true, [state](const FakeCall &call) {
                             // Held until the reply is built, because both the guest entry and the
                             // account are read in place.
                             std::lock_guard lock(state->mutex());
                             const std::string token = call.fields.textOf("token");
                             if (const auto guest = state->guests().find(token); guest != state->guests().end())
                                 return FakeReply{200, Json::object({{"data", guestStatus(guest->second, token)}})};
                             const AuthAccount *account = accountOfToken(*state, token);
                             if (!account)
                                 return statusRefusal("invalid token");
                             return FakeReply{200, Json::object({{"data", accountStatus(*account, token, call.fields.textOf("device"))}})};
                         }});
}

}  // namespace mirrow::fake
