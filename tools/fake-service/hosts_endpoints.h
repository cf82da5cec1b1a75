#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// What the host report and the public pages answer; tests change it under `mutex`.
struct HostsEndpointState {
    std::mutex mutex;
    // The report's reply: fresh host and page lists, or a refusal with `reportRefusal`.
    std::vector<std::string> hub;
    std::vector<std::string> needle;
    // The report answers without the "hub" key at all.
    bool reportWithoutHub = false;
    std::string reportRefusal;
    // Public pages by path ("/pages/…"), served as HTML without any check.
    std::map<std::string, std::string> pages;
};

// The host report under both API modes, and the public pages under "/pages/".
void addHostsEndpoints(FakeService &service, std::shared_ptr<HostsEndpointState> state);

// Makes the health ping of `service` answer without "mark" (an unhealthy host), or with it and, when not
// empty, a "country_code". Over HTTP, in both API modes.
void setPingAnswer(FakeService &service, bool withMark, const std::string &countryCode = {});

// The published form of a host list: the hosts joined with "|", encrypted like the app's stored values
// (base64 IV of 16 bytes, then base64 of AES-256-CTR over the PKCS#7-padded text) under the base64 key.
std::string encryptHostList(const std::string &base64Key, const std::vector<std::string> &hosts);

// An HTML page that carries one block per entry of `blocks` between the two marker texts. With `escaped`,
// the block's characters are written as HTML character references and "\u" escapes, the way pages that
// mangle text publish them.
std::string hostListPage(const std::string &opening, const std::string &closing, const std::vector<std::string> &blocks,
                         bool escaped = false);

}  // namespace mirrow::fake
