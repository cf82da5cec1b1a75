/*
 * Prepares what staff tools are tested against: accounts with different roles, an update offer, a
 * second app's configuration, and three local services acting as a healthy, a failing and a slow
 * API host. Accounts and configuration are merged into state objects the caller supplies. The
 * hosts run from construction to destruction of their owner, and the published page lists their
 * current addresses.
 */
#include "staff_scenario.h"

#include <httplib.h>

namespace mirrow::fake {
namespace {

// The name doubles as the e-mail address, so both fields hold the same text.
AuthAccount staffAccount(const std::string &name, const std::string &uid, const std::string &roles)
{
    AuthAccount account;
    account.name = name;
    account.email = name;
    account.password = kStaffPassword;
    account.uid = uid;
    account.roles = roles;
    return account;
}

}  // namespace

std::vector<AuthAccount> staffAccounts()
{
    return {staffAccount("admin@example.com", "3001", "admin"), staffAccount("tester@example.com", "3002", "tester"),
            staffAccount("user@example.com", "3003", ""), staffAccount("second@example.com", "3004", "admin")};
}

Json staffAppUpdate(const std::string &version, const std::string &manualVersion)
{
    return Json::object({{"version", Json::string(version)},
                         {"manual_check_version", Json::string(manualVersion)},
                         {"message", Json::string("Faster connections.")},
                         {"url", Json::string("https://127.0.0.1/download/manifest")}});
}

Json secondAppConfig(const Json &base)
{
    Json config = base;
    config.set("about_app_marker", Json::string(kSecondAppId));
    return config;
}

void addStaffScenario(AuthEndpointState &auth, ConfigEndpointState &config)
{
    auth.edit([](AuthScenario &scenario) {
        // Appends to the accounts already there, so a second call would add the staff accounts
        // twice.
        for (AuthAccount &account : staffAccounts())
            scenario.accounts.push_back(std::move(account));
    });
    std::lock_guard lock(config.mutex);
    config.configByApp[kSecondAppId] = secondAppConfig(config.config);
    // Fills in a manual version only when an update map exists and has none, so a value set
    // beforehand survives.
    if (config.appUpdate.isObject() && !config.appUpdate.find("manual_check_version"))
        config.appUpdate.set("manual_check_version", Json::string("0"));
}

StaffHosts::StaffHosts()
{
    // Routes, ping answers and the stall are all in place before any service starts, so no early
    // request meets a half-prepared host.
    addHostsEndpoints(m_healthy, m_pages);
    setPingAnswer(m_failing, false);
    HttpScenario stall;
    stall.stall = true;
    m_slow.setScenario("/api/v3/ping", stall);
    for (FakeService *service : {&m_healthy, &m_failing, &m_slow}) {
        // One request per connection: stopping never waits for an idle keep-alive connection.
        service->server().set_keep_alive_max_count(1);
        service->start();
    }
}

StaffHosts::~StaffHosts()
{
    // Held pings are let go first, so none is still stalled when the services are stopped.
    m_slow.releaseStalls();
    for (FakeService *service : {&m_healthy, &m_failing, &m_slow})
        service->stop();
}

std::string StaffHosts::publishPage(const std::string &base64Key, const std::string &opening, const std::string &closing)
{
    const std::string path = "/pages/staff";
    std::lock_guard lock(m_pages->mutex);
    // The path is fixed, so publishing again replaces the earlier page.
    m_pages->pages[path] = hostListPage(opening, closing, {encryptHostList(base64Key, {healthy(), failing(), slow()})});
    return healthy() + path;
}

}  // namespace mirrow::fake
