/*
 * Serves the app's configuration and its translation tables from a ConfigEndpointState shared with
 * whoever set it up, and supplies demo content for them. Each request locks the state, picks the
 * entry for the requested language and sends it with the modification stamps of both kinds of
 * data, so one reply also tells whether the other has changed. The demo state fills the settings,
 * the update record, the stamps and two languages. The notice and the notification list are built
 * as plain texts.
 */
#include "config_endpoints.h"

#include "fake_media.h"

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// Reads the state without locking, so the caller must hold its mutex. Both reply functions do,
// which keeps the stamps in step with the content sent beside them.
Json lastModified(const ConfigEndpointState &state)
{
    return Json::object({{"config", Json::number(state.configModified)},
                         {"translation", Json::number(state.translationModified)}});
}

FakeReply configReply(ConfigEndpointState &state, const FakeCall &call)
{
    std::lock_guard lock(state.mutex);
    // A status other than "ok" sends that status with its reason and the stamps, and no settings
    // at all. The reply still carries 200, so the failure shows in the body only.
    if (state.status != "ok")
        return FakeReply{200, Json::object({{"status", Json::string(state.status)},
                                            {"reason", Json::string(state.reason)},
                                            {"last_modified", lastModified(state)}})};
    // A language with an entry of its own gets that configuration whole: nothing is merged in from
    // the general one, so a per-language entry has to list every setting it needs. A missing or
    // unlisted "lang" gets the general configuration.
    const auto perLanguage = state.configByLanguage.find(call.fields.textOf("lang"));
    const Json &config = perLanguage != state.configByLanguage.end() ? perLanguage->second : state.config;
    Json body = Json::object({{"status", Json::string("ok")}});
    // The layout follows this flag and not the path of the request. The same two values go either
    // under "const" as "kv" and "update", or at the top level as "config" and "app_update".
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
    // An unlisted language gets an empty table instead of a refusal. Neither state.status nor the
    // general configuration plays a part here, so translations keep being served while the
    // configuration is set to fail.
    Json data = table != state.translations.end() ? table->second : Json::object();
    return FakeReply{200, Json::object({{"data", data}, {"last_modified", lastModified(state)}})};
}

}  // namespace

void addConfigEndpoints(FakeService &service, std::shared_ptr<ConfigEndpointState> state)
{
    // Both handlers hold the same state, so an edit made under its mutex shows in the next request
    // to either endpoint, and the state lives as long as the handlers do.
    service.addEndpoint({"/api/v3/configurations", "/light/dispatch/v2?cmd=const", true, true,
                         [state](const FakeCall &call) { return configReply(*state, call); }});
    service.addEndpoint({"/api/v3/translations", "/api/all/translation", true, true,
                         [state](const FakeCall &call) { return translationReply(*state, call); }});
}

// Besides the pictures, the markup mixes alert and alignment classes, a paragraph marked as
// hidden, a table with a header row, a web link and a mail link. demoConfigState() sends it as the
// "home_popup" setting.
std::string demoNoticeHtml()
{
    // Pictures of every kind: inline, https (loaded only where the fake serves TLS), and ones the app
    // refuses (a local file, an asset, an SVG, plain http) and leaves blank.
    return "<h4>Service notice</h4>"
           "<div class=\"alert alert-warning\">Nodes in <b>Tokyo</b> are being upgraded tonight.</div>"
           "<p class=\"text-align-right text-danger\">Reconnect if your connection drops.</p>"
           "<p class=\"d-none\">hidden text</p>"
           "<table border=\"1\" cellpadding=\"4\" width=\"100%\"><tr><th>Region</th><th>Window</th></tr>"
           "<tr><td>Tokyo</td><td>01:00-03:00</td></tr><tr><td>Osaka</td><td>03:00-04:00</td></tr></table>"
           "<p><img src=\"" + bmpDataAddress(24, 24, 0x0EBA6C, 0x0E6BBA) + "\"> "
           "<img src=\"https://127.0.0.1:9/media/badge.bmp\"> <img src=\"file:///etc/hostname\">"
           " <img src=\"asset:images/logo.png\"> <img src=\"https://127.0.0.1:9/logo.svg\">"
           " <img src=\"http://127.0.0.1:9/media/badge.bmp\"></p>"
           "<ul><li>More at <a href=\"https://127.0.0.1/help\">the help pages</a></li>"
           "<li><a href=\"mailto:support@example.com\">Write to us</a></li></ul>";
}

std::shared_ptr<ConfigEndpointState> demoConfigState()
{
    auto state = std::make_shared<ConfigEndpointState>();
    // Each value is a text, even where it holds a number, a switch or a whole JSON structure: "4",
    // "true" and {"withdraw": true} all travel as strings, and lists such as the payment methods
    // are joined with "|". The longer JSON values are split over several raw literals that the
    // compiler joins, so the comma between two entries must stand inside one of the pieces, and
    // each finished text must parse by itself.
    state->config = Json::object({
        {"api_version", Json::string("3")},
        {"config_update_interval", Json::string("15")},
        {"official_web_domain", Json::string("127.0.0.1")},
        {"backup_domain", Json::string("https://127.0.0.1/backup")},
        {"popup_display_limit", Json::string("3")},
        {"enable_coupon", Json::string("true")},
        {"max_extra_devices", Json::string("4")},
        {"app_review_switch", Json::string(R"({"status":"off"})")},
        {"no_iap_show_plan", Json::string("on")},
        {"payment_methods", Json::string("alipay|wechat|creditcard|usdt")},
        {"rec_payment_methods", Json::string("alipay")},
        {"payment_inquiry_link", Json::string("https://127.0.0.1/help/order?oid={{oid}}")},
        {"referral_link", Json::string("https://127.0.0.1/invite")},
        {"agent_feature_status", Json::string(R"({"withdraw": true})")},
        {"refer_app_link", Json::string("https://127.0.0.1/download/mobile")},
        {"home_popup", Json::string(demoNoticeHtml())},
        {"ads_banner_time_multiplier", Json::string("30")},
        {"ads_cache_attempts", Json::string("4")},
        // The routing settings: both domain modes with their rules editor, the read-more link, the popular
        // sites offered for one-tap adding, and a country list that hides the country row.
        {"routing_modes", Json::string(R"({"split_app":false,"split_domain":"dynamic"})")},
        {"routing_mode_read_more_link", Json::string("https://127.0.0.1/help/routing")},
        {"split_routing_popular_sites",
         Json::string(R"([{"name":"Search","aliasURL":["search.example","static.search.example"],"matchType":"contains"},)"
                      R"({"name":"Video","aliasURL":["video.example","cdn.video.example"],"matchType":"wildcard","desc":"Videos and their pictures"},)"
                      R"({"name":"default","aliasURL":[],"matchType":"contains"}])")},
        {"country_setting_hidden", Json::string("kp|IR")},
        {"search_bar_status", Json::string("true")},
        {"bookmark_section_status", Json::string("true")},
        {"top_sites", Json::string("https://127.0.0.1/sites")},
        {"top_sites_categories_align", Json::string("right")},
        {"bookmark_default", Json::string(R"([{"title":"Docs","link":"docs.example.com"},{"title":"News","link":"news.example.com"},)"
                                          R"({"title":"Mail","link":"mail.example.com"},{"title":"Maps","link":"maps.example.com"},)"
                                          R"({"title":"Wiki","link":"wiki.example.com"},{"title":"Video","link":"video.example.com"},)"
                                          R"({"title":"Shop","link":"shop.example.com"}])")},
        // Typed addresses: a pattern of the service's own that takes what the built-in one takes (host names
        // and IPv4 addresses with a port, a path, a query or a fragment), so the demo's addresses keep opening.
        {"url_regex", Json::string(R"(^(?:(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,}|(?:\d{1,3}\.){3}\d{1,3})(?::\d{1,5})?(?:[/?#]\S*)?$)")},
        {"store_credit_link", Json::string("https://127.0.0.1/gift")},
        {"store_credit_poster_link", Json::string("https://127.0.0.1/download")},
        // Contact tiles: a page, an action, a configured chat link, a plain link with its own colour, and an
        // entry without a link, which cannot open; the width is not a number, so the default applies.
        {"contact_menus", Json::string(R"([{"route": "faq"}, {"route": "notice"}, {"route": "liveChat"},)"
                                       R"( {"route": "https://127.0.0.1/help", "title": "Help center", "color": "0xFF2196F3"},)"
                                       R"( {"route": "telegram"}])")},
        {"live_chat_link", Json::string("https://127.0.0.1/chat")},
        {"faq_link", Json::string("https://127.0.0.1/help")},
        {"contact_menu_width", Json::string("wide")},
        // The account menu as the built-in one, with the language and country pages in its second group and the
        // in-app web page in its last.
        {"account_menus",
         Json::string(R"([[{"route": "accountManage", "exclude": ["logged-out"]}, {"route": "myPlans", "exclude": ["logged-out"]},)"
                      R"( {"route": "share", "title": "my_point", "icon": "0xe5f9", "exclude": ["logged-out"]},)"
                      R"( {"route": "unbind", "exclude": ["logged-out"]}, {"route": "deleteAccount", "exclude": ["logged-out"]},)"
                      R"( {"route": "login", "include": ["logged-out"]}, {"route": "logout", "exclude": ["logged-out"]}],)"
                      R"( [{"route": "setting"}, {"route": "languages"}, {"route": "country"}, {"route": "share"}, {"route": "refer"}],)"
                      R"( [{"route": "couponCenter"}, {"route": "webPage", "title": "Web page", "icon": "0xe894"}, {"route": "about"}]])")},
    });
    // Kept apart from the settings because configReply() places it as a member of its own in both
    // layouts.
    state->appUpdate = Json::object({{"version", Json::string("1.0.0")}});
    // Both stamps are constants, so each run starts alike. Nothing in these functions advances
    // them: code that edits the configuration or a translation has to raise the matching stamp
    // itself if the change is to show in "last_modified".
    state->configModified = 1'700'000'000'000;
    state->translationModified = 1'700'000'000'000;
    // The keys must equal the "lang" value of the request exactly; with these two, a request for
    // "zh" would get an empty table.
    state->translations["en"] = Json::object({{"update_button", Json::string("Update")}});
    state->translations["zh_hans"] = Json::object({{"update_button", Json::string("更新")}});
    return state;
}

// Gives the list as one JSON text, with entries that vary in form: ids as numbers and as texts,
// delays in minutes and days, an entry for "loggedin" only, one whose end has passed, one
// disabled, and one whose delay is a number where the others use a text.
std::string demoNotificationList()
{
    // The pieces join into a single array, so each entry but the last carries its own trailing
    // comma.
    return R"([)"
           R"({"id":101,"title":"Welcome to MirrowVPN","payload":"Your free trial is ready.","url":"http://127.0.0.1/welcome"},)"
           R"({"id":"weekly-tip","title":"Tip of the week","payload":"Pick the fastest node from the region list.",)"
           R"("url":"http://127.0.0.1/tips","delay_time":"2","delay_unit":"minutes"},)"
           R"({"id":"102","title":"Your plan","payload":"See what your plan has left.","url":"store",)"
           R"("delay_time":"3","delay_unit":"days","include":"loggedin"},)"
           R"({"id":103,"title":"An offer that ended","end_time":"2020-01-01T00:00:00Z"},)"
           R"({"id":104,"title":"Switched off","disabled":"on"},)"
           R"({"id":105,"title":"Malformed: a numeric delay","delay_time":2})"
           R"(])";
}

}  // namespace mirrow::fake
