#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

namespace mirrow::app {

// The values of a node that the host needs to reach it ("set_hive") and the TLS mode sent with "on". Absent
// values take the defaults of the remote configuration or the built-in ones.
struct HiveNode {
    std::optional<QString> ip;
    std::optional<QString> port;
    std::optional<QString> host;
    std::optional<QString> dnsProtocol;
    std::optional<QString> tlsMode;
    std::optional<QString> uploadLimit;    // the node's linkup_limit
    std::optional<QString> downloadLimit;  // the node's linkdown_limit
    bool ipv6Enable = false;
};

// What the tunnel asks of the node store: the node chosen there, none when nothing is chosen; asked whether a
// page shows or not.
class ChosenNode {
public:
    virtual ~ChosenNode() = default;
    virtual std::optional<HiveNode> chosenNode() const = 0;
};

// The "set_hive" arguments of a node: "ip", "port", "hive", "dnsProtocol", "ipv6Enable" ("on" only with
// global routing), "uploadSpeedLimit" and "downloadSpeedLimit" (numbers in their own text form; the
// configured or built-in default when absent, the built-in one when not a number).
QVariantMap hiveArgumentsFor(const HiveNode &node, bool globalRouting);
// The TLS mode of a node: its own, else the configured one, else "31".
QString tlsModeFor(const std::optional<HiveNode> &node);
// A speed limit as the host reads it: the text as an integer, else as a decimal number, in its own text form.
std::optional<QString> speedLimitText(const QString &text);

}  // namespace mirrow::app
