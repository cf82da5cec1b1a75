/*
 * Builds the JSON row for one made-up signed-in device purely from its arguments, so the same id
 * and device give the same row on every call. The id selects a profile from a fixed table and a
 * day for the last use, while the caller supplies the device id.
 */
#include "device_records.h"

#include <array>

namespace mirrow::fake {
namespace {

struct Kind {
    const char *name;
    const char *model;
    const char *platform;
    const char *osVersion;
};

constexpr std::array kKinds{
    Kind{"Work laptop", "ThinkPad X1 Carbon", "linux", "Debian 13"},
    Kind{"Phone", "Pixel 8", "android", "15"},
    Kind{"Home desktop", "Custom PC", "windows", "11"},
    Kind{"Tablet", "iPad Air", "ios", "18.1"},
};

}  // namespace

std::string otherDeviceOf(long long id) { return "device-" + std::to_string(id); }

Json deviceRecord(long long id, const std::string &device)
{
    // Id 6 gives 6 % 4 = 2, the home desktop, and -6 gives the same.
    const Kind &kind = kKinds[std::size_t(id < 0 ? -id : id) % kKinds.size()];
    // Days stay within 1 to 28: id 30 gives 30 % 28 + 1 = 3, written as "03".
    const int day = int((id < 0 ? -id : id) % 28) + 1;
    const std::string lastUsed = "2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " 09:30:00";
    return Json::object({{"id", Json::number(id)},
                         {"device", Json::string(device)},
                         {"device_name", Json::string(kind.name)},
                         {"device_model", Json::string(kind.model)},
                         {"platform", Json::string(kind.platform)},
                         {"device_os_version", Json::string(kind.osVersion)},
                         {"last_used", Json::string(lastUsed)}});
}

}  // namespace mirrow::fake
