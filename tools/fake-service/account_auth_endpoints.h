#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// One account of the fake service.
struct AuthAccount {
    std::string name;  // as the client sends it (phone numbers with their prefix)
    std::string password;
    std::string uid = "2001";
    bool active = true;
    bool suspicious = false;
    // The roles the status reports ("admin", "tester", joined by ","); empty: none.
    std::string roles;
    std::string email;
    std::string phone;
    // The ids of the devices signed in; the sign-in adds one, replacing `tid` when the limit is reached.
    std::vector<long long> deviceIds;
    // What the status tells of the account's plan: its current order, the type, the start and end times
    // ("YYYY-MM-DD HH:MM:SS", UTC) and the traffic.
    std::string oid;
    std::string accessType = "vip";
    std::string initTime = "2024-01-01 00:00:00";
    std::string endTime = "2099-01-01 00:00:00";
    long long allFlow = 10737418240;
    // The account's own orders, as the access list lists them; none: the orders of the account scenario
    // (the accounts a test or the demo sets up).
    std::optional<std::vector<Json>> accesses;
};

// An account that signs in with `password`, with the devices of `deviceIds` signed in already.
AuthAccount authAccount(std::string name, std::string password, std::vector<long long> deviceIds = {});

// How the account endpoints answer. A test shapes it before (or between) requests.
struct AuthScenario {
    std::vector<AuthAccount> accounts;
    size_t deviceLimit = 2;
    // The code every verification request "sends".
    std::string issuedCode = "012345";
    // The captcha picture a code request for a user-name account carries (base64).
    std::string captchaImage = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    std::vector<std::string> suggestions = {"swift_fox_17", "calm_river_42"};
    // A reason that the endpoint of this current path answers whatever the request holds.
    std::map<std::string, std::string> refusals;

    // The tunnel proof the guest request must carry; empty: any.
    std::string guestSecurityVersion;
    std::string guestSign;
    // A guest reply whose "guest" part is not a map.
    bool guestMalformed = false;
    std::string guestRoles = "Guest, Trial";
};

// Shared between the test and the service's thread.
class AuthEndpointState {
public:
    AuthScenario scenario() const;
    void setScenario(AuthScenario scenario);
    // Changes the scenario in place, under the state's lock.
    void edit(const std::function<void(AuthScenario &)> &change);
    // The account of `name`, none when there is none (a copy).
    std::unique_ptr<AuthAccount> account(const std::string &name) const;

    // Used by the endpoints, under the state's lock.
    std::mutex &mutex() const { return m_mutex; }
    AuthScenario &locked() { return m_scenario; }
    // The session tokens handed out, to the account name they belong to.
    std::map<std::string, std::string> &sessions() { return m_sessions; }
    // The guest session tokens handed out, to their uid.
    std::map<std::string, std::string> &guests() { return m_guests; }
    // The contact a code was sent to, to that code.
    std::map<std::string, std::string> &pendingCodes() { return m_pendingCodes; }
    long long nextId() { return ++m_lastId; }

private:
    mutable std::mutex m_mutex;
    AuthScenario m_scenario;
    std::map<std::string, std::string> m_sessions;
    std::map<std::string, std::string> m_guests;
    std::map<std::string, std::string> m_pendingCodes;
    long long m_lastId = 100;
};

// The demo's accounts: one e-mail account whose sign-in and password the README gives.
AuthScenario demoAuthScenario();

// The sign-in, device-limit, verification-code, sign-up, password-change, user-name suggestion, guest
// session, password reset and contact verification endpoints, in both API modes where they have a legacy
// path, with the service's refusal reasons.
// A sign-up creates an account of its own: the status tells its start (the sign-up's time) and the sign-up's
// free order, which is all the account's access list holds.
void addAccountAuthEndpoints(FakeService &service, std::shared_ptr<AuthEndpointState> state);

}  // namespace mirrow::fake
