/*
 * Answers in-app message, web content and account deletion requests from a scenario held in
 * memory, and builds the demo's messages, sites, ads and tours. addContentEndpoints registers the
 * handlers; the JSON ones read a snapshot of the shared state and wrap their result through data()
 * or errorReply(). Editing that state changes the answers of later requests, and a successful
 * deletion writes to it as well. The demo builders return new lists on each call, so a caller may
 * alter what it gets. Tour pictures are not stored but drawn from the requested name.
 */
#include "content_endpoints.h"

#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <functional>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json text(const std::string &value) { return Json::string(value); }

// The HTTP status and the code in the body are independent. An unknown language sends 404 in both,
// while a refused deletion sends HTTP 200 with 401 or 500 in the body, so a client must read the
// body to notice it.
FakeReply errorReply(int status, int code, const std::string &message)
{
    return FakeReply{status, Json::object({{"error", Json::object({{"code", Json::number(code)},
                                                                   {"reason", text(message)},
                                                                   {"message", text(message)}})}})};
}

// The envelope for HTTP 200 replies with a "data" member. A refused message list uses it too, with
// the status "fail" inside "data" instead of an "error" object.
FakeReply data(Json payload) { return FakeReply{200, Json::object({{"data", std::move(payload)}})}; }

// The order of the checks decides which setting wins: an unknown language gives 404 even when
// brokenData is set, and brokenData replaces the reply whatever listAsText says.
FakeReply webContents(const FakeCall &call, const ContentScenario &scenario)
{
    const std::string type = call.fields.textOf("content_type");
    const std::string language = call.fields.textOf("content_language");
    if (scenario.unknownLanguages.count(language))
        return errorReply(404, 404, "language not found");
    if (scenario.brokenData)
        return data(*scenario.brokenData);
    std::vector<Json> items;
    // A type or language without an entry is no error: items stays empty and the reply is still
    // "ok" with an empty "content" array. Both keys must match exactly, so "zh" does not find
    // "zh-hans".
    const auto ofType = scenario.contents.find(type);
    if (ofType != scenario.contents.end()) {
        const auto ofLanguage = ofType->second.find(language);
        if (ofLanguage != ofType->second.end())
            items = ofLanguage->second;
    }
    // In this form the serialised array is itself the string in "data", with no "status" or
    // "content" around it.
    if (scenario.listAsText)
        return data(text(writeJson(Json::array(std::move(items)))));
    return data(Json::object({{"status", text("ok")}, {"content", Json::array(std::move(items))}}));
}

// The body is derived from the header: "Welcome" gets "Welcome body".
Json message(long long id, const std::string &header, const std::string &created)
{
    return Json::object({{"id", Json::number(id)},
                         {"created_at", text(created)},
                         {"message", Json::object({{"header", text(header)}, {"body", text(header + " body")}})}});
}

// Makes a JSON array of texts, the form ads use for regions and behaviours; field_target in adItem
// is instead a single text with its parts joined by "|".
Json words(std::initializer_list<const char *> list)
{
    std::vector<Json> out;
    for (const char *word : list)
        out.push_back(text(word));
    return Json::array(std::move(out));
}

// Sets the fields the demo ads have in common; demoAds adds body, picture, link and timing
// afterwards. The frequency is relative to the other ads of the same region: the footer's 2 and 1
// give the text banner two turns in three.
Json adItem(const std::string &title, const std::string &type, Json regions, int frequency)
{
    return Json::object({{"title", text(title)},
                         {"field_type", text(type)},
                         {"field_region", std::move(regions)},
                         {"field_target", text("free|free_purchased|guest|anonymous|regular|vip")},
                         {"field_frequency", Json::number(frequency)}});
}

}  // namespace

std::vector<Json> demoTopSites()
{
    struct Site {
        const char *title;
        const char *category;
        bool promoted;
        const char *logo;
    };
    // Clips has an empty logo, and Weather names two categories joined by "|", so the list holds
    // these cases beside the plain ones.
    const Site sites[] = {
        {"News", "news", true, "/media/badge.bmp"},   {"Daily", "news", false, "/media/badge.bmp"},
        {"Tube", "video", true, "/media/square.bmp"}, {"Clips", "video", false, ""},
        {"Maps", "tools", true, "/media/banner.bmp"}, {"Notes", "tools", false, "/media/badge.bmp"},
        {"Mail", "tools", true, "/media/badge.bmp"},  {"Weather", "news|tools", false, "/media/badge.bmp"},
    };
    std::vector<Json> out;
    for (const Site &site : sites) {
        std::string host = site.title;
        for (char &c : host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The promotion flag goes out as the text "1" or "0", not as a JSON boolean.
        out.push_back(Json::object({{"title", text(site.title)},
                                    {"body", text(std::string("<p>") + site.title + " for <b>everyone</b>.</p>")},
                                    {"field_links", text("https://" + host + ".example.com|x")},
                                    {"field_category", text(site.category)},
                                    {"field_logo", text(site.logo)},
                                    {"promote", text(site.promoted ? "1" : "0")}}));
    }
    return out;
}

// Each ad starts from adItem and sets only what its placement uses. A field that is not set, such
// as the link of the sign-in ads, is missing from the JSON rather than empty.
std::vector<Json> demoAds()
{
    // The home footer: a text banner and a picture banner, the text one twice as often.
    Json footerText = adItem("Go VIP", "text", words({"home_footer"}), 2);
    footerText.set("body", text("<p><b>Go VIP</b> for the fastest nodes. <span class=\"text-success\">7 days free.</span></p>"));
    footerText.set("field_link", text("store"));
    footerText.set("field_display_time", Json::number(2));
    Json footerPicture = adItem("Summer offer", "image", words({"home_footer"}), 1);
    footerPicture.set("field_remote_media", text("/media/banner.bmp"));
    footerPicture.set("field_link", text("store"));
    // Start-up: a standard dialog of a picture with a 5 s countdown before it may be closed.
    Json launch = adItem("Welcome offer", "image_media", words({"launch"}), 1);
    launch.set("field_remote_media", text("/media/square.bmp"));
    launch.set("field_link", text("store"));
    // Here the seconds hold the dialog open before it may be closed; field_auto_dismiss_time on
    // the next ads is the time after which they close by themselves.
    launch.set("field_display_time", Json::number(5));
    // Back in the foreground: a fullscreen picture that fills the screen and closes itself after 8 s.
    Json wakeup = adItem("Welcome back", "image", words({"wakeup"}), 1);
    wakeup.set("field_remote_media", text("/media/poster.bmp"));
    wakeup.set("field_behavior", words({"dialog_fullscreen", "cover"}));
    wakeup.set("field_auto_dismiss_time", Json::number(8));
    // After a connection: a floating text dialog without backdrop.
    Json connect = adItem("Connected", "text", words({"connect"}), 1);
    connect.set("body", text("<h3>You are protected</h3><p>Invite a friend and both of you get <b>3 days</b>.</p>"));
    connect.set("field_behavior", words({"dialog_float"}));
    connect.set("field_link", text("share"));
    connect.set("field_auto_dismiss_time", Json::number(6));
    // Sign-in rotates two items 2:1.
    Json loginFirst = adItem("Thanks for signing in", "text", words({"login"}), 2);
    loginFirst.set("body", text("<p>Thanks for signing in.</p>"));
    Json loginSecond = adItem("Try VIP", "text", words({"login"}), 1);
    loginSecond.set("body", text("<p class=\"alert alert-info\">Try VIP nodes for a week.</p>"));
    // Sign-up: a picture that reaches the cache late.
    Json signup = adItem("Welcome aboard", "image", words({"signup"}), 1);
    signup.set("field_remote_media", text("/media/late.bmp"));
    // The smaller moments share one text ad.
    Json moments = adItem("Earn points", "text", words({"guest", "checkin", "redeem_point", "withdraw"}), 1);
    moments.set("body", text("<p>Check in every day to earn points.</p>"));
    moments.set("field_display_time", Json::number(3));
    return {footerText, footerPicture, launch, wakeup, connect, loginFirst, loginSecond, signup, moments};
}

// Only top sites and ads exist for "zh-hans", so a request for its "faq" gets an empty list. Tours
// are not included: a caller that wants them adds demoTours() to the contents itself.
ContentScenario demoContentScenario()
{
    ContentScenario scenario;
    scenario.messages = {message(1, "Welcome", "2025-01-01 09:00:00"), message(2, "New nodes", "2025-02-01 09:00:00")};
    scenario.contents["faq"]["en"] = {Json::object({{"title", text("How do I connect?")},
                                                    {"body", text("<p>Press the button.</p>")},
                                                    {"field_category", text("Basics")}})};
    scenario.contents["top-sites"]["en"] = demoTopSites();
    scenario.contents["top-sites"]["zh-hans"] = demoTopSites();
    scenario.contents["ads"]["en"] = demoAds();
    scenario.contents["ads"]["zh-hans"] = demoAds();
    return scenario;
}

// The rows vary the form of their fields on purpose of coverage: "nid" is a text or the number 7,
// and field_extra_config is a JSON object, an object inside a paragraph tag, an array, plain words
// or absent.
std::vector<Json> demoTours()
{
    const auto tour = [](std::vector<Json::Member> fields) { return Json::object(std::move(fields)); };
    const std::string everyone = "free|guest|anonymous|vip|free_purchased";
    // The first row's pictures are home-1 twice, an empty part and home-2. The repeat and the gap
    // add no step, so with home-3 from the second row the home screen has three.
    return {
        // Two tours of the home screen, merged into three steps; finishing leads to the nodes page.
        tour({{"nid", text("home-intro")},
              {"field_app_page", text("home|store")},
              {"field_target", text(everyone)},
              {"field_medias", text("/media/tour/home-1.svg|/media/tour/home-1.svg||/media/tour/home-2.svg")},
              {"field_extra_config", text(R"({"backgroundOpacity":"0.85","skipPosition":{"top":"24","right":"12"}})")},
              {"field_next_step_page", text("store")}}),
        tour({{"nid", Json::number(7)},
              {"field_app_page", text("home")},
              {"field_target", text(everyone)},
              {"field_medias", text("/media/tour/home-3.svg")},
              {"field_extra_config",
               text(R"(<p>{"contentPosition":{"top":60,"left":20,"right":20,"bottom":150},"fit":"contain",)"
                    R"("backgroundColor":"0xFF10324A","controllerPosition":{"bottom":"20"},"skipPosition":{"top":"70","left":"24"}}</p>)")},
              {"field_next_step_label", text("<b>See the nodes</b> &amp; more")},
              {"field_next_step_page", text("nodes")}}),
        tour({{"nid", text("nodes-intro")},
              {"field_app_page", text("nodes")},
              {"field_target", text(everyone)},
              {"field_medias", text("/media/tour/nodes-1.svg|/media/tour/nodes-2.svg")},
              {"field_extra_config", text("[1, 2]")}}),
        tour({{"nid", text("store-intro")},
              {"field_app_page", text("store")},
              {"field_target", text(everyone)},
              {"field_min_version", text("0.1")},
              {"field_max_version", text("99.0")},
              {"field_medias", text("/media/tour/store-1.svg")},
              {"field_extra_config", text("not json")}}),
        tour({{"nid", text("setting-intro")},
              {"field_app_page", text("setting")},
              {"field_target", text(everyone)},
              {"field_medias", text("/media/tour/setting-1.svg")}}),
        // Not for this install: another app, an excluded channel, a version bound, no id, no targets.
        tour({{"nid", text("other-app")}, {"field_app_page", text("home")}, {"field_target", text(everyone)},
              {"field_apps", text("someotherapp")}, {"field_medias", text("/media/tour/other.svg")}}),
        tour({{"nid", text("no-channel")}, {"field_app_page", text("home")}, {"field_target", text(everyone)},
              {"field_exclude_channels", text("*")}, {"field_medias", text("/media/tour/other.svg")}}),
        tour({{"nid", text("too-new")}, {"field_app_page", text("home")}, {"field_target", text(everyone)},
              {"field_max_version", text("0.0.1")}, {"field_medias", text("/media/tour/other.svg")}}),
        tour({{"field_app_page", text("home")}, {"field_target", text(everyone)}, {"field_medias", text("/media/tour/other.svg")}}),
        tour({{"nid", text("untargeted")}, {"field_app_page", text("home")}, {"field_medias", text("/media/tour/other.svg")}}),
    };
}

namespace {

// A tour picture: a coloured page naming itself, drawn by the app's SVG reader.
std::string tourPicture(const std::string &name)
{
    // The name picks the colour, so a picture looks the same on each request within a run;
    // std::hash promises no more than that.
    const std::size_t hash = std::hash<std::string>{}(name);
    char colour[8];
    // The channels range over 40 to 159, 60 to 179 and 90 to 209. Each fits two hex digits, so "#"
    // plus six digits and the terminating null fill the eight bytes exactly; a value above 255
    // would be cut off.
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", unsigned(40 + hash % 120), unsigned(60 + (hash >> 8) % 120),
                  unsigned(90 + (hash >> 16) % 120));
    // The name is inserted without escaping. That relies on the route's pattern, which admits only
    // letters, digits, "_" and "-".
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="420" height="720" viewBox="0 0 420 720">)") +
           R"(<rect x="30" y="120" width="360" height="420" rx="24" fill=")" + colour + R"("/>)" +
           R"(<text x="210" y="330" font-family="sans-serif" font-size="36" fill="white" text-anchor="middle">)" + name +
           "</text></svg>";
}

}  // namespace

// The JSON handlers capture the shared pointer by value, so the state lives as long as they do,
// even if the caller drops its own.
void addContentEndpoints(FakeService &service, std::shared_ptr<ContentEndpointState> state)
{
    // The tours' pictures, where the app resolves a content item's relative address.
    service.server().Get(R"(/proxy/web-content/media/tour/([A-Za-z0-9_-]+)\.svg)",
                         [](const httplib::Request &request, httplib::Response &response) {
                             // The first group is the name without its extension: "home-1.svg"
                             // draws "home-1". Any name that matches the pattern gets a picture,
                             // so a new tour needs no registration here.
                             response.set_content(tourPicture(request.matches[1].str()), "image/svg+xml");
                         });
    service.addEndpoint({"/api/v3/in-app-message/get", "", true, true, [state](const FakeCall &) {
                             // scenario() copies under the lock, so the whole reply comes from one
                             // consistent state, and an edit made meanwhile shows from the next
                             // request on.
                             const ContentScenario scenario = state->scenario();
                             if (!scenario.messagesRefusal.empty())
                                 return data(Json::object({{"status", text("fail")},
                                                           {"reason", text(scenario.messagesRefusal)}}));
                             return data(Json::object({{"status", text("ok")},
                                                       {"in_app_messages", Json::array(scenario.messages)}}));
                         }});
    service.addEndpoint({"/api/v3/web-contents", "", true, true,
                         [state](const FakeCall &call) { return webContents(call, state->scenario()); }});
    service.addEndpoint({"/api/v3/user/delete", "/api/app/user/delete", true, true, [state](const FakeCall &call) {
                             // The token is checked before the configured refusal, so a request
                             // without one gets 401 even when deletionError is set.
                             if (call.fields.textOf("token").empty())
                                 return errorReply(200, 401, "invalid token");
                             const std::string refusal = state->scenario().deletionError;
                             if (!refusal.empty())
                                 return errorReply(200, 500, refusal);
                             // Reached only when nothing refused the deletion. edit() takes the
                             // lock again, which works because scenario() has released it; calling
                             // scenario() inside the callback would lock the same mutex twice.
                             // Repeated deletions of one uid leave repeated entries.
                             state->edit([&](ContentScenario &s) { s.deletedUids.push_back(call.fields.textOf("uid")); });
                             return data(Json::object({{"status", text("ok")}}));
                         }});
}

}  // namespace mirrow::fake
