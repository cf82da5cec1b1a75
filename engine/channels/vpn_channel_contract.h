#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <span>

#include "method_call.h"

// The VPN method channel as both sides see it: its name, its methods with their argument keys, and how
// long the host waits for its tunnel back-end before it answers on its own. The host serves it; the app's
// connection controller is its only caller.
namespace mirrow::channels {

inline constexpr QLatin1StringView kVpnChannelName{"com.quenlark.app/vpn"};

// Methods from the app to the host, in the order the host tests the names.
inline constexpr QLatin1StringView kPrint{"print"};
inline constexpr QLatin1StringView kAccess{"access"};
inline constexpr QLatin1StringView kInit{"init"};
inline constexpr QLatin1StringView kGetTunnelVersion{"get_tunnel_version"};
inline constexpr QLatin1StringView kGetStatus{"get_status"};
inline constexpr QLatin1StringView kOn{"on"};
inline constexpr QLatin1StringView kOff{"off"};
inline constexpr QLatin1StringView kTunnelProperty{"tunnel_property"};
inline constexpr QLatin1StringView kSetHive{"set_hive"};
inline constexpr QLatin1StringView kSetToken{"set_token"};
inline constexpr QLatin1StringView kSetForceRouting{"set_force_routing"};
inline constexpr QLatin1StringView kSetRules{"set_rules"};
inline constexpr QLatin1StringView kSetCidrRules{"set_cidr_rules"};
inline constexpr QLatin1StringView kGetStunIp{"get_stun_ip"};
inline constexpr QLatin1StringView kRepairNetwork{"repair_network"};

// The one call from the host to the app: the helper was lost while the tunnel was on. No arguments;
// the host ignores the reply.
inline constexpr QLatin1StringView kVpnHelperUnavailable{"vpn_helper_unavailable"};

// What a successful reply of a method can hold.
enum class ReplyKind : unsigned {
    StatusCode = 1u << 0,  // a decimal text from the status table
    Flag = 1u << 1,
    Text = 1u << 2,
    Map = 1u << 3,
    Null = 1u << 4,
    Error = 1u << 5,           // code and message, never details
    NotImplemented = 1u << 6,  // only for names outside the method table
};
using ReplyKinds = unsigned;
constexpr ReplyKinds operator|(ReplyKind a, ReplyKind b) { return unsigned(a) | unsigned(b); }
constexpr ReplyKinds operator|(ReplyKinds a, ReplyKind b) { return a | unsigned(b); }
constexpr bool allows(ReplyKinds kinds, ReplyKind kind) { return (kinds & unsigned(kind)) != 0; }

struct VpnMethod {
    QLatin1StringView name;
    // Every argument key the method reads.
    std::span<const QLatin1StringView> keys;
    // Keys that must all be present, else the host answers null at once and sends nothing on.
    std::span<const QLatin1StringView> required;
    // The host keeps the last value of each key (a key left out forgets its value) for later replays.
    bool remembered = false;
    ReplyKinds replies = 0;
};

// The methods in dispatch order.
std::span<const VpnMethod> vpnMethods();
// The method of that name; none for a name the host answers "not implemented".
const VpnMethod *findVpnMethod(const QString &name);

// The host's two tunnel back-ends, fixed for its whole run.
enum class TunnelBackend { PacketTunnel, Helper };

// How long the host waits for its back-end, counted from the moment it handed the request over, and what
// it answers when that passes first.
struct TimeoutRule {
    std::chrono::milliseconds whenReady;
    // Helper mode: the limit when the helper was not ready yet when the call arrived.
    std::chrono::milliseconds whenNotReady;
    engine::MethodResult answer;
};

// None for a method that the back-end answers at once (or never waits for).
std::optional<TimeoutRule> timeoutRule(const QString &method, TunnelBackend backend);

}  // namespace mirrow::channels
