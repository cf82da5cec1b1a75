#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_json.h"

namespace mirrow::fake {

class FakeService;

// In-app messages, web contents per content type and language, and account deletion, as the service keeps them.
struct ContentScenario {
    std::vector<Json> messages;
    // Non-empty: the message list is refused with this reason.
    std::string messagesRefusal;

    // Content type ("faq", "top-sites", "ads", "tour") to the language as requested ("zh-hans", "en") to items.
    std::map<std::string, std::map<std::string, std::vector<Json>>> contents;
    // Requested language forms that answer 404, as the service does for a form it does not know.
    std::set<std::string> unknownLanguages;
    // The list goes out as a JSON text in `data` (the older reply form).
    bool listAsText = false;
    // Replaces the reply's `data` (an unreadable reply).
    std::optional<Json> brokenData;

    // Non-empty: deletion answers with this error message.
    std::string deletionError;
    // The accounts deleted so far.
    std::vector<std::string> deletedUids;
};

class ContentEndpointState {
public:
    ContentScenario scenario() const
    {
        std::lock_guard lock(m_mutex);
        return m_scenario;
    }
    void edit(const std::function<void(ContentScenario &)> &change)
    {
        std::lock_guard lock(m_mutex);
        change(m_scenario);
    }

private:
    mutable std::mutex m_mutex;
    ContentScenario m_scenario;
};

// The demo's placements: home footer banners (text and picture, 2:1), a standard picture dialog at start-up,
// a fullscreen one on return to the foreground, a floating text one after connecting, two sign-in items 2:1,
// a sign-up picture that reaches the cache late, and one text ad for the smaller moments.
std::vector<Json> demoAds();
// The demo's top sites: eight sites in three categories, four of them promoted, with logos.
std::vector<Json> demoTopSites();

// A few messages, FAQ entries, top sites and placements for the demo.
ContentScenario demoContentScenario();
// The demo's product tours: "home" (two tours, three steps, then the nodes page), "nodes", "store" and
// "setting", and items that are not for this install (another app, an excluded channel, a version bound, no
// id, no targets). Their pictures are served under /proxy/web-content/media/tour/.
std::vector<Json> demoTours();

// POST "/api/v3/in-app-message/get", "/api/v3/web-contents", and "/api/v3/user/delete" (legacy
// "/api/app/user/delete"); the message list and the deletion refuse a request without a token.
void addContentEndpoints(FakeService &service, std::shared_ptr<ContentEndpointState> state);

}  // namespace mirrow::fake
