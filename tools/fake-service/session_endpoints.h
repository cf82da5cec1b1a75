#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirrow::fake {

class FakeService;

// How the user-status and token-deletion endpoints answer. A test shapes it before (or between) requests.
struct SessionScenario {
    enum class Answer {
        Ok,                 // status "ok"
        UidZero,            // status "fail" for the account "0"
        InvalidTokenError,  // an error reply whose message is "invalid token"
        InvalidTokenReason, // status "fail" with the reason "invalid token" for a real account
        NotTime,            // status "fail", reason "not time": plan time used up
        NotFlow,            // status "fail", reason "not flow": traffic used up
        Refused,            // status "fail" with `refusalReason`
    };
    Answer answer = Answer::Ok;
    std::string refusalReason = "account suspended";

    std::string uid = "1001";
    std::string name = "demo";
    // The token the reply carries; empty: the reply's token map has no token (the client keeps its own).
    std::string replyToken = "tok-1001";
    // This device's token id (data.token.id).
    long long tokenId = 17;
    std::string type = "vip";
    std::string roles;
    long long score = 125;
    std::string endTime = "2099-01-01 00:00:00";
    // The order whose access is current; empty: the status names none. A plan switch moves it.
    std::string oid;
    long long allFlow = 10737418240;
    bool flowInfinite = false;
    // The ids of the account's device tokens; deletion removes one.
    std::vector<long long> deviceTokenIds = {17, 18};
    // Token deletion answers with an error.
    bool deleteFails = false;
};

// Shared between the test and the service's thread.
class SessionEndpointState {
public:
    SessionScenario scenario() const
    {
        std::lock_guard lock(m_mutex);
        return m_scenario;
    }
    void setScenario(SessionScenario scenario)
    {
        std::lock_guard lock(m_mutex);
        m_scenario = std::move(scenario);
    }
    // Removes a device token id; false when the account has no such token.
    bool removeDeviceToken(long long id);

private:
    mutable std::mutex m_mutex;
    SessionScenario m_scenario;
};

// POST "/api/v3/user/get" (legacy "status" dispatch command) and "/api/v3/user/token/delete" (legacy
// "/api/app/user/token/delete").
void addSessionEndpoints(FakeService &service, std::shared_ptr<SessionEndpointState> state);

}  // namespace mirrow::fake
