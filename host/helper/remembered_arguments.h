#pragma once

#include <QString>
#include <optional>

namespace mirrow::host {

// The VPN channel's remembered call arguments: each holds what the last call of its method gave it, a
// call without the key clears it, and an empty text is a value. The helper receives them again whenever it
// is made ready anew.
struct RememberedArguments {
    using Text = std::optional<QString>;

    // "on"
    Text tlsMode, dnsMode;
    bool useProxy = false;
    // "set_hive"
    Text ip, port, hive, dnsProtocol, uploadSpeedLimit, downloadSpeedLimit, ipv6Enable;
    // "set_token"
    Text app, uid, token, device, version;
    // "set_force_routing", "set_rules", "set_cidr_rules"
    Text state, rules, cidrRules;
    // "init"
    Text deviceApp, deviceName, deviceBrand, deviceModel, deviceOsVersion;
    // "tunnel_property"
    Text property;

    bool hasToken() const { return app && uid && token && device && version; }
    bool hasHive() const { return ip && port && hive; }
};

}  // namespace mirrow::host
