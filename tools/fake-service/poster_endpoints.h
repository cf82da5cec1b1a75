#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mirrow::fake {

class FakeService;

// GET "/poster-media/<name>.bmp": the posters' network pictures. "gift_bg" and "share_bg" (720 x 1080) are
// backgrounds, "logo" (240 x 60) a logo; any other name answers 404, as a background that fails to load.
void addPosterEndpoints(FakeService &service);

// The configuration that steers both posters from this service at `baseUrl`: every poster suffix for each
// kind, the gift card's own keys before the store credit's. The share poster's logo address is empty (the
// chain stops there and the asset logo shows), its text colour is "#RRGGBB" notation (the default colour
// shows) and the store credit's background fails to load; the gift card's background loads.
std::vector<std::pair<std::string, std::string>> posterConfigValues(const std::string &baseUrl);

// The poster text update, "/api/v3/store_credit/poster/update", refused with `reason` from now on (or,
// with an empty reason, answered by the service's own endpoint again).
void refusePosterTextUpdates(FakeService &service, const std::string &reason);

}  // namespace mirrow::fake
