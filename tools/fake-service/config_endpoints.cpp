#include "config_endpoints.h"

#include "fake_service.h"

namespace mirrow::fake {
namespace {

Json lastModified(const ConfigEndpointState &state)
{
    return Json::object({{"config", Json::number(state.configModified)},
                         {"translation", Json::number(state.translationModified)}});
}

FakeReply configReply(ConfigEndpointState &state, const FakeCall &call)
{
    std::lock_guard lock(state.mutex);
    if (state.status != "ok")
        return FakeReply{200, Json::object({{"status", Json::string(state.status)},
                                            {"reason", Json::string(state.reason)},
                                            {"last_modified", lastModified(state)}})};
    const auto perLanguage = state.configByLanguage.find(call.fields.textOf("lang"));
    const Json &config = perLanguage != state.configByLanguage.end() ? perLanguage->second : state.config;
    Json body = Json::object({{"status", Json::string("ok")}});
    if (state.legacyLayout)
        body.set("const", Json::object({{"kv", config}, {"update", state.appUpdate}}));
    else {
        body.set("config", config);
        body.set("app_update", state.appUpdate);
    }
    body.set("last_modified", lastModified(state));
    return FakeReply{200, body};
}

FakeReply translationReply(ConfigEndpointState &state, const FakeCall &call)
{
    std::lock_guard lock(state.mutex);
    const auto table = state.translations.find(call.fields.textOf("lang"));
    Json data = table != state.translations.end() ? table->second : Json::object();
    return FakeReply{200, Json::object({{"data", data}, {"last_modified", lastModified(state)}})};
}

}  // namespace

void addConfigEndpoints(FakeService &service, std::shared_ptr<ConfigEndpointState> state)
{
    service.addEndpoint({"/api/v3/configurations", "/light/dispatch/v2?cmd=const", true, true,
                         [state](const FakeCall &call) { return configReply(*state, call); }});
    service.addEndpoint({"/api/v3/translations", "/api/all/translation", true, true,
                         [state](const FakeCall &call) { return translationReply(*state, call); }});
}

std::shared_ptr<ConfigEndpointState> demoConfigState()
{
    auto state = std::make_shared<ConfigEndpointState>();
    state->config = Json::object({
        {"api_version", Json::string("3")},
        {"config_update_interval", Json::string("15")},
        {"official_web_domain", Json::string("127.0.0.1")},
        {"popup_display_limit", Json::string("3")},
        {"enable_coupon", Json::string("true")},
        {"app_review_switch", Json::string(R"({"status":"off"})")},
        {"payment_methods", Json::string("alipay|wechat|creditcard|usdt")},
        {"rec_payment_methods", Json::string("alipay")},
        {"payment_inquiry_link", Json::string("https://127.0.0.1/help/order?oid={{oid}}")},
        {"store_credit_link", Json::string("https://127.0.0.1/gift")},
        {"store_credit_poster_link", Json::string("https://127.0.0.1/download")},
        // Contact tiles: a page, an action, a configured chat link, a plain link with its own colour, and an
        // entry without a link, which cannot open; the width is not a number, so the default applies.
        {"contact_menus", Json::string(R"([{"route": "faq"}, {"route": "notice"}, {"route": "liveChat"},)"
                                       R"( {"route": "https://127.0.0.1/help", "title": "Help center", "color": "0xFF2196F3"},)"
                                       R"( {"route": "telegram"}])")},
        {"live_chat_link", Json::string("https://127.0.0.1/chat")},
        {"contact_menu_width", Json::string("wide")},
        // The account menu as the built-in one, with the language and country pages in its second group.
        {"account_menus",
         Json::string(R"([[{"route": "accountManage", "exclude": ["logged-out"]}, {"route": "myPlans", "exclude": ["logged-out"]},)"
                      R"( {"route": "share", "title": "my_point", "icon": "0xe5f9", "exclude": ["logged-out"]},)"
                      R"( {"route": "unbind", "exclude": ["logged-out"]}, {"route": "deleteAccount", "exclude": ["logged-out"]},)"
                      R"( {"route": "login", "include": ["logged-out"]}, {"route": "logout", "exclude": ["logged-out"]}],)"
                      R"( [{"route": "setting"}, {"route": "languages"}, {"route": "country"}, {"route": "share"}, {"route": "refer"}],)"
                      R"( [{"route": "couponCenter"}, {"route": "about"}]])")},
    });
    state->appUpdate = Json::object({{"version", Json::string("1.0.0")}});
    state->configModified = 1'700'000'000'000;
    state->translationModified = 1'700'000'000'000;
    state->translations["en"] = Json::object({{"update_button", Json::string("Update")}});
    state->translations["zh_hans"] = Json::object({{"update_button", Json::string("更新")}});
    return state;
}

}  // namespace mirrow::fake
