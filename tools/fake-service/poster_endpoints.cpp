/*
 * Serves generated bitmaps for posters, hands out a configuration whose addresses point at them,
 * and can make the poster text update fail. The picture route looks names up in one fixed table,
 * and the configuration builds its addresses on the same route prefix, so the prefix and the
 * picture names have to change in both places together. The refusal works apart from these two,
 * through the service's scenario for a single path.
 */
#include "poster_endpoints.h"

#include <httplib.h>
#include <map>

#include "fake_json.h"
#include "fake_media.h"
#include "fake_service.h"

namespace mirrow::fake {
namespace {

struct PosterPicture {
    int width;
    int height;
    unsigned from;
    unsigned to;
};

const std::map<std::string, PosterPicture> &posterPictures()
{
    // Built on the first call and only read afterwards, so handlers can share it without a lock.
    static const std::map<std::string, PosterPicture> pictures{
        {"gift_bg", {720, 1080, 0x3A1C71, 0xD76D77}},
        {"share_bg", {720, 1080, 0x0B486B, 0x3B8686}},
        {"logo", {240, 60, 0xF8B500, 0xFFFFFF}},
    };
    return pictures;
}

}  // namespace

void addPosterEndpoints(FakeService &service)
{
    service.addRawGet(R"(/poster-media/([a-z_]+)\.bmp)", [](const httplib::Request &request, httplib::Response &response) {
        // The captured group is the name without its extension: "/poster-media/logo.bmp" looks up
        // "logo".
        const auto found = posterPictures().find(request.matches[1]);
        if (found == posterPictures().end()) {
            response.status = 404;
            return;
        }
        const PosterPicture &p = found->second;
        response.set_content(bmpPicture(p.width, p.height, p.from, p.to), "image/bmp");
    });
}

std::vector<std::pair<std::string, std::string>> posterConfigValues(const std::string &baseUrl)
{
    // "missing" fits the route's pattern but is not in the picture table, so those addresses reach
    // the handler and get its 404.
    const std::string media = baseUrl + "/poster-media/";
    return {
        {"gift_poster_bg_url", media + "gift_bg.bmp"},
        {"store_credit_poster_bg_url", media + "missing.bmp"},
        {"share_poster_bg_url", media + "share_bg.bmp"},
        {"poster_bg_url", media + "missing.bmp"},
        {"gift_poster_logo_url", media + "logo.bmp"},
        {"store_credit_poster_logo_url", media + "logo.bmp"},
        {"share_poster_logo_url", ""},
        {"poster_logo_url", media + "logo.bmp"},
        {"gift_poster_text_color", "0xFFFFF3E0"},
        {"store_credit_poster_text_color", "4294967295"},
        {"share_poster_text_color", "#FF0000"},
        {"poster_text_color", "0xFFFFFFFF"},
        {"gift_poster_text_shadow_color", "0xCC000000"},
        {"share_poster_text_shadow_color", "-16777216"},
        {"poster_text_shadow_color", "0xFF000000"},
        {"gift_poster_subtitle_color", "0xB3F8B500"},
        {"share_poster_subtitle_color", "0xB30EBA6C"},
        {"poster_subtitle_color", "0xB3FFFFFF"},
        {"gift_poster_subtitle_shadow_color", "0x99000000"},
        {"share_poster_subtitle_shadow_color", "0x99000000"},
        {"poster_subtitle_shadow_color", "0xFF000000"},
    };
}

void refusePosterTextUpdates(FakeService &service, const std::string &reason)
{
    const std::string path = "/api/v3/store_credit/poster/update";
    HttpScenario scenario;
    // An empty reason leaves the scenario as constructed, and setting that replaces an earlier
    // refusal.
    if (!reason.empty())
        scenario.rawBody = writeJson(Json::object({{"data", Json::object({{"status", Json::string("fail")}, {"reason", Json::string(reason)}})}}));
    service.setScenario(path, scenario);
}

}  // namespace mirrow::fake
