#include "content_endpoints.h"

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

void addContentEndpoints(FakeService &service, std::shared_ptr<ContentEndpointState> state)
{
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
