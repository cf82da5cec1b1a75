#pragma once

#include <QLatin1StringView>
#include <QString>
#include <span>

// The status codes and error codes of the VPN method channel. Status codes travel as decimal texts in a
// successful reply; error codes name an error reply whose message is the failure's text.
namespace mirrow::channels {

inline constexpr QLatin1StringView kStatusSuccess{"0"};
inline constexpr QLatin1StringView kStatusHelperUnavailable{"1000"};
inline constexpr QLatin1StringView kStatusAccessRefused{"2000"};
inline constexpr QLatin1StringView kStatusTimeout{"3000"};
inline constexpr QLatin1StringView kStatusConfigurationDisabled{"2005"};
inline constexpr QLatin1StringView kStatusStartFailed{"2006"};
// The app's own code: no tunnel came up after polling. The host never sends it.
inline constexpr QLatin1StringView kStatusNoTunnelAfterPolling{"2007"};
inline constexpr QLatin1StringView kStatusConfigurationInvalid{"2008"};
inline constexpr QLatin1StringView kStatusConnectionFailed{"2009"};
inline constexpr QLatin1StringView kStatusConfigurationStale{"2010"};
inline constexpr QLatin1StringView kStatusConfigurationReadWrite{"2011"};
// Helper mode: the helper answered "repair_network" but could not reset the network settings.
inline constexpr QLatin1StringView kStatusRepairFailed{"2012"};

struct StatusCode {
    QLatin1StringView code;
    QLatin1StringView meaning;
    bool sentByHost;
    bool tunnelStartError;  // a failure of the packet-tunnel start
};

std::span<const StatusCode> statusCodes();
// The entry of a code; none for a text outside the table.
const StatusCode *findStatusCode(const QString &code);

inline constexpr QLatin1StringView kErrorXpcConnection{"xpc_connection_error"};
inline constexpr QLatin1StringView kErrorTimeout{"timeout"};
inline constexpr QLatin1StringView kErrorStun{"STUN_ERR"};

// Fixed messages of the host's errors.
inline constexpr QLatin1StringView kMessageNoHelperProxy{"Failed to get XPC proxy"};
inline constexpr QLatin1StringView kMessageHelperTimeout{"Helper did not respond in time"};

struct ErrorCode {
    QLatin1StringView code;
    // What the message holds.
    QLatin1StringView message;
};

std::span<const ErrorCode> errorCodes();
const ErrorCode *findErrorCode(const QString &code);

}  // namespace mirrow::channels
