// A stand-in for the VPN core library: the same three C functions. Tests set what it answers through
// environment variables read at each call:
//   FAKE_CORE_VERSION            the version text (default "1.0.0-fake")
//   FAKE_CORE_PROPERTY_<key>     the value of a property key (default: a value derived from the key)
//   FAKE_CORE_INVALID_UTF8=1     every answer is a byte sequence that is not UTF-8
//   FAKE_CORE_LOG                a file that receives one line per call, for tests to read
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::string g_result;  // the library owns the memory of its results until the next call

void logCall(const std::string &line)
{
    const char *path = std::getenv("FAKE_CORE_LOG");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

const char *answer(std::string value)
{
    if (const char *bad = std::getenv("FAKE_CORE_INVALID_UTF8"); bad && std::strcmp(bad, "1") == 0)
        value = "\xC3\x28";
    g_result = std::move(value);
    return g_result.c_str();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char *TunnelVersion()
{
    std::lock_guard lock(g_mutex);
    logCall("TunnelVersion");
    const char *version = std::getenv("FAKE_CORE_VERSION");
    return answer(version ? version : "1.0.0-fake");
}

__attribute__((visibility("default"))) void TunnelInit(const char *app, const char *deviceName,
                                                       const char *deviceBrand, const char *deviceModel,
                                                       const char *osVersion)
{
    std::lock_guard lock(g_mutex);
    // A null pointer here is a caller fault; make it visible instead of crashing.
    auto text = [](const char *s) { return s ? std::string(s) : std::string("<null>"); };
    logCall("TunnelInit " + text(app) + "|" + text(deviceName) + "|" + text(deviceBrand) + "|" + text(deviceModel) +
            "|" + text(osVersion));
}

__attribute__((visibility("default"))) const char *TunnelProperty(const char *key)
{
    std::lock_guard lock(g_mutex);
    const std::string k = key ? key : "<null>";
    logCall("TunnelProperty " + k);
    const std::string variable = "FAKE_CORE_PROPERTY_" + k;
    if (const char *value = std::getenv(variable.c_str()))
        return answer(value);
    return answer("prop-" + k.substr(0, 8));
}

}  // extern "C"
