#pragma once

#include <chrono>
#include <string>

namespace mirrow::fake {

class FakeService;

// An uncompressed BMP picture of `width` by `height`: a left-to-right blend from one colour (0xRRGGBB) to
// the other, crossed by a light diagonal band, so a cut or stretched picture is easy to tell.
std::string bmpPicture(int width, int height, unsigned from, unsigned to);
// The picture as a "data:image/bmp;base64,…" address.
std::string bmpDataAddress(int width, int height, unsigned from, unsigned to);

// GET "…/media/<name>.bmp" (bare, or below the content proxy "/proxy/web-content/" or its language folder
// "/proxy/web-content/<lang>/", where the app puts the service's relative addresses): the pictures of
// the placements and HTML contents. "banner" 640x160, "square" 480x480, "poster" 600x900, "badge" 48x48; "late"
// (480x480) answers only after `lateDelay`, as a picture that reaches the cache late; any other name is 404.
void addMediaEndpoints(FakeService &service, std::chrono::milliseconds lateDelay = std::chrono::milliseconds(2500));

}  // namespace mirrow::fake
