/*
 * Describes the VPN channel as data: the key lists feed one table of methods, which the two
 * accessors hand out whole or by name. How long the host waits is decided apart from that table,
 * by a chain of tests on the method's name and the back-end. A new method therefore needs a row in
 * the table and, if it is to have a time limit, a branch in timeoutRule. Each limit's answer is of
 * a kind that the method's row allows, so the two have to change together.
 */
#include "vpn_channel_contract.h"

#include <algorithm>
#include <array>

#include "vpn_codes.h"
#include "vpn_replies.h"

namespace mirrow::channels {
namespace {

using namespace std::chrono_literals;
using K = QLatin1StringView;

constexpr std::array<K, 1> kPrintKeys{K("message")};
constexpr std::array<K, 5> kInitKeys{K("app"), K("device_name"), K("device_brand"), K("device_model"),
                                     K("device_os_version")};
constexpr std::array<K, 3> kOnKeys{K("tlsMode"), K("dnsMode"), K("useProxy")};
constexpr std::array<K, 1> kPropertyKeys{K("key")};
constexpr std::array<K, 7> kHiveKeys{K("ip"),
                                     K("port"),
                                     K("hive"),
                                     K("dnsProtocol"),
                                     K("uploadSpeedLimit"),
                                     K("downloadSpeedLimit"),
                                     K("ipv6Enable")};
// A subset of kHiveKeys: a call without dnsProtocol still goes on, one without port is answered
// null at once.
constexpr std::array<K, 3> kHiveRequired{K("ip"), K("port"), K("hive")};
constexpr std::array<K, 5> kTokenKeys{K("app"), K("uid"), K("token"), K("device"), K("version")};
constexpr std::array<K, 1> kStateKeys{K("state")};
constexpr std::array<K, 1> kRulesKeys{K("rules")};
constexpr std::array<K, 1> kCidrKeys{K("cidrRules")};
constexpr std::array<K, 3> kStunKeys{K("server"), K("port"), K("prefer_ipv6")};

constexpr std::span<const K> kNone{};

constexpr ReplyKinds kSetterReplies = ReplyKind::Null | ReplyKind::Error;

// The columns are name, keys read, keys required, remembered and allowed replies. A single
// ReplyKind is cast because a scoped enum does not convert to a number by itself; joined kinds get
// theirs from operator|.
constexpr std::array kMethods{
    VpnMethod{kPrint, kPrintKeys, kNone, false, unsigned(ReplyKind::Null)},
    VpnMethod{kAccess, kNone, kNone, false, ReplyKind::StatusCode | ReplyKind::Null},
    VpnMethod{kInit, kInitKeys, kNone, true, ReplyKind::Null | ReplyKind::Error},
    VpnMethod{kGetTunnelVersion, kNone, kNone, false, ReplyKind::Text | ReplyKind::Null},
    VpnMethod{kGetStatus, kNone, kNone, false, ReplyKind::Flag | ReplyKind::Null},
    VpnMethod{kOn, kOnKeys, kNone, true, unsigned(ReplyKind::StatusCode)},
    VpnMethod{kOff, kNone, kNone, false, ReplyKind::Null | ReplyKind::Error},
    VpnMethod{kTunnelProperty, kPropertyKeys, kNone, true, ReplyKind::Text | ReplyKind::Null},
    VpnMethod{kSetHive, kHiveKeys, kHiveRequired, true, kSetterReplies},
    VpnMethod{kSetToken, kTokenKeys, kTokenKeys, true, kSetterReplies},
    VpnMethod{kSetForceRouting, kStateKeys, kStateKeys, true, kSetterReplies},
    VpnMethod{kSetRules, kRulesKeys, kRulesKeys, true, kSetterReplies},
    VpnMethod{kSetCidrRules, kCidrKeys, kCidrKeys, true, kSetterReplies},
    VpnMethod{kGetStunIp, kStunKeys, kNone, false, ReplyKind::Map | ReplyKind::Null | ReplyKind::Error},
    VpnMethod{kRepairNetwork, kNone, kNone, false, ReplyKind::StatusCode | ReplyKind::Error},
};

bool isSetter(const QString &method)
{
    return method == kSetHive || method == kSetToken || method == kSetForceRouting || method == kSetRules ||
           method == kSetCidrRules;
}

TimeoutRule fixed(std::chrono::milliseconds limit, engine::MethodResult answer)
{
    return {limit, limit, std::move(answer)};
}

}  // namespace

std::span<const VpnMethod> vpnMethods() { return kMethods; }

const VpnMethod *findVpnMethod(const QString &name)
{
    auto it = std::find_if(kMethods.begin(), kMethods.end(), [&](const VpnMethod &m) { return m.name == name; });
    // Points into the constant table, so the entry stays valid for the whole run and the caller
    // does not own it.
    return it == kMethods.end() ? nullptr : &*it;
}

std::optional<TimeoutRule> timeoutRule(const QString &method, TunnelBackend backend)
{
    const bool helper = backend == TunnelBackend::Helper;
    if (method == kAccess)
        return fixed(5s, statusReply(kStatusTimeout));
    if (method == kInit)
        return helper ? std::optional(fixed(5s, errorReply(kErrorTimeout, kMessageHelperTimeout))) : std::nullopt;
    // On a timeout helper mode answers null, no state at all, while packet-tunnel mode answers
    // false.
    if (method == kGetStatus)
        return fixed(1s, helper ? nullReply() : flagReply(false));
    // A helper that was ready gets 8 s and one that was not gets 15 s; packet-tunnel mode has 5 s
    // either way.
    if (method == kOn)
        return helper ? TimeoutRule{8s, 15s, statusReply(kStatusTimeout)} : fixed(5s, statusReply(kStatusTimeout));
    if (method == kOff)
        return fixed(5s, nullReply());
    if (isSetter(method))
        return helper ? TimeoutRule{5s, 15s, nullReply()} : fixed(5s, nullReply());
    // The reverse of init and repair_network: only packet-tunnel mode has a limit here.
    if (method == kGetStunIp)
        return helper ? std::nullopt : std::optional(fixed(5s, nullReply()));
    if (method == kRepairNetwork)
        return helper ? std::optional(fixed(10s, statusReply(kStatusTimeout))) : std::nullopt;
    // What is left is print, get_tunnel_version, tunnel_property and names outside the table.
    return std::nullopt;
}

}  // namespace mirrow::channels
