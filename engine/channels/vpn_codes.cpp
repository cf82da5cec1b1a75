/*
 * Keeps the channel's status codes and error codes in two constant tables, each with an accessor
 * for the whole table and a lookup by code. The lookups walk their table and compare texts, and
 * they return a pointer into it, or null for an unknown code.
 */
#include "vpn_codes.h"

#include <algorithm>
#include <array>

namespace mirrow::channels {
namespace {

// The two flags are sentByHost and tunnelStartError. They cannot be derived from the number: 2011
// is a start error, 2012 is not, and 2007 between them is the one code the host does not send.
constexpr std::array kStatusCodes{
    StatusCode{kStatusSuccess, QLatin1StringView("success"), true, false},
    StatusCode{kStatusHelperUnavailable,
               QLatin1StringView("helper mode: the helper cannot be reached, installed or made ready"), true, false},
    StatusCode{kStatusAccessRefused, QLatin1StringView("helper mode: the helper refused access"), true, false},
    StatusCode{kStatusTimeout, QLatin1StringView("no answer from the back-end in time"), true, false},
    StatusCode{kStatusConfigurationDisabled, QLatin1StringView("tunnel start: the configuration is disabled"), true,
               true},
    StatusCode{kStatusStartFailed, QLatin1StringView("tunnel start: any other error"), true, true},
    StatusCode{kStatusNoTunnelAfterPolling, QLatin1StringView("no tunnel came up after polling"), false, false},
    StatusCode{kStatusConfigurationInvalid, QLatin1StringView("tunnel start: the configuration is invalid"), true,
               true},
    StatusCode{kStatusConnectionFailed, QLatin1StringView("tunnel start: the connection failed"), true, true},
    StatusCode{kStatusConfigurationStale, QLatin1StringView("tunnel start: the configuration is stale"), true, true},
    StatusCode{kStatusConfigurationReadWrite,
               QLatin1StringView("tunnel start: reading or writing the configuration failed"), true, true},
    StatusCode{kStatusRepairFailed, QLatin1StringView("helper mode: the network settings could not be reset"), true,
               false},
};

// The second field describes the message for the first and last entry, but for the timeout it is
// the exact text that is sent.
constexpr std::array kErrorCodes{
    ErrorCode{kErrorXpcConnection,
              QLatin1StringView("the helper installation error, the failed message's error, or \"Failed to get XPC "
                                "proxy\"")},
    ErrorCode{kErrorTimeout, kMessageHelperTimeout},
    ErrorCode{kErrorStun, QLatin1StringView("the STUN request's error")},
};

}  // namespace

std::span<const StatusCode> statusCodes() { return kStatusCodes; }

const StatusCode *findStatusCode(const QString &code)
{
    // Codes are compared as texts, not as numbers: "0" is found, "00" is not.
    auto it = std::find_if(kStatusCodes.begin(), kStatusCodes.end(), [&](const StatusCode &s) { return s.code == code; });
    return it == kStatusCodes.end() ? nullptr : &*it;
}

std::span<const ErrorCode> errorCodes() { return kErrorCodes; }

const ErrorCode *findErrorCode(const QString &code)
{
    auto it = std::find_if(kErrorCodes.begin(), kErrorCodes.end(), [&](const ErrorCode &e) { return e.code == code; });
    return it == kErrorCodes.end() ? nullptr : &*it;
}

}  // namespace mirrow::channels
