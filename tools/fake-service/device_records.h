#pragma once

#include <string>

#include "fake_json.h"

namespace mirrow::fake {

// One signed-in device as the service lists it: its token id, the device id it signed in from (`device`;
// the caller's own marks the app's current device), a name, model, platform, system version and last use,
// varied by the id so the rows differ.
Json deviceRecord(long long id, const std::string &device);

// The device id a record of `id` carries when it is not the caller's: "device-<id>".
std::string otherDeviceOf(long long id);

}  // namespace mirrow::fake
