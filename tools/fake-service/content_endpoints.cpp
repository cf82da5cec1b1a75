#include "content_endpoints.h"

#include <httplib.h>

#include <cstdio>
#include <functional>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json text(const std::string &value) { return Json::string(value); }

FakeReply errorReply(int status, int code, const std::string &message)
{
    return FakeReply{status, Json::object({{"error", Json::object({{"code", Json::number(code)},
                                                                   {"reason", text(message)},
                                                                   {"message", text(message)}})}})};
}

FakeReply data(Json payload) { return FakeReply{200, Json::object({{"data", std::move(payload)}})}; }

FakeReply webContents(const FakeCall &call, const ContentScenario &scenario)
{
    const std::string type = call.fields.textOf("content_type");
    const std::string language = call.fields.textOf("content_language");
    if (scenario.unknownLanguages.count(language))
        return errorReply(404, 404, "language not found");
    if (scenario.brokenData)
        return data(*scenario.brokenData);
    std::vector<Json> items;
    const auto ofType = scenario.contents.find(type);
    if (ofType != scenario.contents.end()) {
        const auto ofLanguage = ofType->second.find(language);
        if (ofLanguage != ofType->second.end())
            items = ofLanguage->second;
    }
    if (scenario.listAsText)
        return data(text(writeJson(Json::array(std::move(items)))));
    return data(Json::object({{"status", text("ok")}, {"content", Json::array(std::move(items))}}));
}

Json message(long long id, const std::string &header, const std::string &created)
{
    return Json::object({{"id", Json::number(id)},
                         {"created_at", text(created)},
                         {"message", Json::object({{"header", text(header)}, {"body", text(header + " body")}})}});
}

}  // namespace

ContentScenario demoContentScenario()
{
    ContentScenario scenario;
    scenario.messages = {message(1, "Welcome", "2025-01-01 09:00:00"), message(2, "New nodes", "2025-02-01 09:00:00")};
    scenario.contents["faq"]["en"] = {Json::object({{"title", text("How do I connect?")},
                                                    {"body", text("<p>Press the button.</p>")},
                                                    {"field_category", text("Basics")}})};
    scenario.contents["top-sites"]["en"] = {Json::object({{"title", text("News")},
                                                          {"field_links", text("https://news.example.com|x")},
                                                          {"field_category", text("news")},
                                                          {"promote", text("1")}})};
    scenario.contents["ads"]["en"] = {Json::object({{"title", text("Go VIP")},
                                                    {"field_type", text("text")},
                                                    {"field_region", text("home_footer")},
                                                    {"field_target", text("free|free_purchased|guest|anonymous")},
                                                    {"field_frequency", text("1")}})};
    return scenario;
}

std::vector<Json> demoTours()
{
    const auto tour = [](std::vector<Json::Member> fields) { return Json::object(std::move(fields)); };
    const std::string everyone = "free|guest|anonymous|vip|free_purchased";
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
    const std::size_t hash = std::hash<std::string>{}(name);
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", unsigned(40 + hash % 120), unsigned(60 + (hash >> 8) % 120),
                  unsigned(90 + (hash >> 16) % 120));
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="420" height="720" viewBox="0 0 420 720">)") +
           R"(<rect x="30" y="120" width="360" height="420" rx="24" fill=")" + colour + R"("/>)" +
           R"(<text x="210" y="330" font-family="sans-serif" font-size="36" fill="white" text-anchor="middle">)" + name +
           "</text></svg>";
}

}  // namespace

void addContentEndpoints(FakeService &service, std::shared_ptr<ContentEndpointState> state)
{
    // The tours' pictures, where the app resolves a content item's relative address.
    service.server().Get(R"(/proxy/web-content/media/tour/([A-Za-z0-9_-]+)\.svg)",
                         [](const httplib::Request &request, httplib::Response &response) {
                             response.set_content(tourPicture(request.matches[1].str()), "image/svg+xml");
                         });
    service.addEndpoint({"/api/v3/in-app-message/get", "", true, true, [state](const FakeCall &) {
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
                             if (call.fields.textOf("token").empty())
                                 return errorReply(200, 401, "invalid token");
                             const std::string refusal = state->scenario().deletionError;
                             if (!refusal.empty())
                                 return errorReply(200, 500, refusal);
                             state->edit([&](ContentScenario &s) { s.deletedUids.push_back(call.fields.textOf("uid")); });
                             return data(Json::object({{"status", text("ok")}}));
                         }});
}

}  // namespace mirrow::fake
