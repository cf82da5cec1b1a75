#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account_auth_endpoints.h"
#include "config_endpoints.h"
#include "fake_service.h"
#include "hosts_endpoints.h"

namespace mirrow::fake {

// The service as the about page's staff tools meet it.

// The password of every staff account.
inline constexpr const char *kStaffPassword = "secret1";
// The second app id, whose configuration and user are its own.
inline constexpr const char *kSecondAppId = "quenlark";

// One account per role and one without: "admin@example.com" (admin), "tester@example.com" (tester),
// "user@example.com" (none), and "second@example.com", the user of the second app id (admin there too).
std::vector<AuthAccount> staffAccounts();

// An update map whose manual check offers `manualVersion` while the automatic one offers `version`.
Json staffAppUpdate(const std::string &version, const std::string &manualVersion);

// The second app id's configuration: the first one's with its own marker value "about_app_marker".
Json secondAppConfig(const Json &base);

// Adds the staff accounts, the manual update version and the second app id's configuration to a service.
void addStaffScenario(AuthEndpointState &auth, ConfigEndpointState &config);

// API hosts in every health, each its own service on 127.0.0.1: one that answers the ping with "mark", one
// that answers without it, and one whose ping never answers until released. The healthy one also serves a
// public page that carries the three hosts.
class StaffHosts {
public:
    StaffHosts();
    ~StaffHosts();
    StaffHosts(const StaffHosts &) = delete;
    StaffHosts &operator=(const StaffHosts &) = delete;

    std::string healthy() const { return m_healthy.baseUrl(); }
    std::string failing() const { return m_failing.baseUrl(); }
    std::string slow() const { return m_slow.baseUrl(); }
    // The page with the hosts' list, encrypted under `base64Key` between the app's block markers.
    std::string publishPage(const std::string &base64Key, const std::string &opening, const std::string &closing);
    // Lets the slow host's held pings go (they fail) and every later one.
    void releaseSlow() { m_slow.releaseStalls(); }

private:
    FakeService m_healthy;
    FakeService m_failing;
    FakeService m_slow;
    std::shared_ptr<HostsEndpointState> m_pages = std::make_shared<HostsEndpointState>();
};

}  // namespace mirrow::fake
