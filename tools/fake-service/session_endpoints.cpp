/*
 * Answers the user-status and device-token deletion requests from a scenario that a test may
 * change while the service runs. The handlers work on copies taken under the state's lock, so the
 * account data in one reply comes from a single scenario. A deletion first changes the shared list
 * and then builds its reply from a fresh copy. Errors also travel with HTTP status 200, so a
 * client has to read the body to tell them from success.
 */
#include "session_endpoints.h"

#include "device_records.h"

#include <algorithm>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json text(const std::string &value) { return Json::string(value); }

// The 401 is only a field in the body. The same text goes into both "reason" and "message", so a
// client finds it under either key.
Json errorReply(const std::string &message)
{
    return Json::object({{"error", Json::object({{"code", Json::number(401)},
                                                 {"reason", text(message)},
                                                 {"message", text(message)}})}});
}

// The status data of the scenario's account, with the status and reason the scenario names.
Json statusData(const SessionScenario &scenario, const std::string &callerDevice)
{
    using Answer = SessionScenario::Answer;
    std::string status = "ok";
    std::string reason;
    std::string uid = scenario.uid;
    // InvalidTokenError shares the Ok branch because it never shapes this data: the status handler
    // answers it earlier with an error reply, and the deletion handler sets its copy to Ok.
    switch (scenario.answer) {
    case Answer::Ok:
    case Answer::InvalidTokenError:
        break;
    case Answer::UidZero:
        status = "fail";
        reason = "no user";
        // This is the only answer that replaces the scenario's uid; the other failures keep the
        // real account.
        uid = "0";
        break;
    case Answer::InvalidTokenReason:
        status = "fail";
        reason = "invalid token";
        break;
    case Answer::NotTime:
        status = "fail";
        reason = "not time";
        break;
    case Answer::NotFlow:
        status = "fail";
        reason = "not flow";
        break;
    case Answer::Refused:
        status = "fail";
        reason = scenario.refusalReason;
        break;
    }

    Json token = Json::object({{"id", Json::number(scenario.tokenId)}});
    // The token map keeps its id even when there is no token text to send.
    if (!scenario.replyToken.empty())
        token.set("token", text(scenario.replyToken));
    // Value types matter to a client that parses this: uid and "flow_infinite" are strings, while
    // score and "allflow" are numbers.
    Json user = Json::object({{"uid", text(uid)},
                              {"name", text(scenario.name)},
                              {"access", Json::object({{"type", text(scenario.type)}})},
                              {"score", Json::number(scenario.score)},
                              {"endtime", text(scenario.endTime)},
                              {"initime", text("2024-01-01 00:00:00")},
                              {"allflow", Json::number(scenario.allFlow)},
                              {"flow_infinite", text(scenario.flowInfinite ? "true" : "false")}});
    // Empty roles and oid are left out altogether, so the client meets an absent key and not an
    // empty string.
    if (!scenario.roles.empty())
        user.set("roles", text(scenario.roles));
    if (!scenario.oid.empty())
        user.set("oid", text(scenario.oid));
    // The first device is the one the caller signed in from.
    std::vector<Json> devices;
    // Position decides, not the id. With ids 17 and 18 and the caller "pc-a", 17 is listed as
    // "pc-a" and 18 under otherDeviceOf(18); once 17 is deleted, 18 comes first and takes "pc-a".
    // An empty caller name gives every entry its otherDeviceOf name.
    for (long long id : scenario.deviceTokenIds)
        devices.push_back(deviceRecord(id, devices.empty() && !callerDevice.empty() ? callerDevice : otherDeviceOf(id)));

    Json data = Json::object({{"status", text(status)}});
    if (!reason.empty())
        data.set("reason", text(reason));
    data.set("user", std::move(user));
    data.set("token", std::move(token));
    data.set("tokens", Json::array(std::move(devices)));
    return data;
}

}  // namespace

// Search and removal happen under one lock, so of two simultaneous requests for an id listed once,
// only one gets true.
bool SessionEndpointState::removeDeviceToken(long long id)
{
    std::lock_guard lock(m_mutex);
    auto &ids = m_scenario.deviceTokenIds;
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        return false;
    ids.erase(it);
    return true;
}

// Each handler holds its own shared pointer, which keeps the state alive for as long as the
// handler exists.
void addSessionEndpoints(FakeService &service, std::shared_ptr<SessionEndpointState> state)
{
    service.addEndpoint({"/api/v3/user/get", "/light/dispatch/v2?cmd=status", true, true, [state](const FakeCall &call) {
                             const SessionScenario scenario = state->scenario();
                             if (scenario.answer == SessionScenario::Answer::InvalidTokenError)
                                 return FakeReply{200, errorReply("invalid token")};
                             return FakeReply{200, Json::object({{"data", statusData(scenario, call.fields.textOf("device"))}})};
                         }});
    service.addEndpoint({"/api/v3/user/token/delete", "/api/app/user/token/delete", true, true,
                         [state](const FakeCall &call) {
                             if (state->scenario().deleteFails)
                                 return FakeReply{200, errorReply("token delete failed")};
                             const std::string tid = call.fields.textOf("tid");
                             long long id = 0;
                             // std::stoll throws on empty or non-numeric text and on numbers out
                             // of range; these get the same reply as an id the account does not
                             // have.
                             try {
                                 id = std::stoll(tid);
                             } catch (...) {
                                 return FakeReply{200, errorReply("unknown token")};
                             }
                             if (!state->removeDeviceToken(id))
                                 return FakeReply{200, errorReply("unknown token")};
                             // Read again after the removal, so the device list in the reply no
                             // longer has the deleted id.
                             SessionScenario scenario = state->scenario();
                             // Changes only this copy: a successful deletion reports "ok" even
                             // while the status endpoint is set to refuse.
                             scenario.answer = SessionScenario::Answer::Ok;
                             return FakeReply{200, Json::object({{"data", statusData(scenario, call.fields.textOf("device"))}})};
                         }});
}

}  // namespace mirrow::fake
