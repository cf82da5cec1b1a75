#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// What the configuration and translation endpoints answer; tests change it between (or during) requests
// under `mutex`. Each answer carries "last_modified" with the two marks, in milliseconds since the epoch.
struct ConfigEndpointState {
    std::mutex mutex;
    // The key/value pairs of the configuration, for every language unless `configByLanguage` has one.
    Json config = Json::object();
    std::map<std::string, Json> configByLanguage;
    // The configuration of another app id, whatever the language; the others get `config`.
    std::map<std::string, Json> configByApp;
    Json appUpdate = Json::object();
    // "ok", or a refusal with `reason`.
    std::string status = "ok";
    std::string reason;
    // Answer in the legacy layout: "const" with "kv" and "update".
    bool legacyLayout = false;
    long long configModified = 0;
    long long translationModified = 0;
    // Language to its table of key to text.
    std::map<std::string, Json> translations;
};

// "/api/v3/configurations" (legacy "/light/dispatch/v2?cmd=const") and "/api/v3/translations" (legacy
// "/api/all/translation").
void addConfigEndpoints(FakeService &service, std::shared_ptr<ConfigEndpointState> state);

// The demo's "home_popup" notice: an HTML fragment with a heading, alerts, a table, links and pictures.
std::string demoNoticeHtml();

// A small configuration and tables for the demo.
std::shared_ptr<ConfigEndpointState> demoConfigState();

// A "notification_list" with a rule of every kind: immediate and delayed, ids as numbers and as texts, a
// rule for signed-in users, one whose time is over, a disabled one and a malformed one. Its links lead to
// this machine.
std::string demoNotificationList();

}  // namespace mirrow::fake
