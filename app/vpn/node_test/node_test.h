#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "vpn/nodes/node.h"

namespace mirrow::app {

class NodesStore;

using NodeTested = std::function<void(const Node &)>;
using NodeTestFailed = std::function<void(const QString &error)>;

// Asks a node for its state over TLS ("GET /system/state?…") and records the answer on the node: its TLS
// mode, DNS protocol, limits, IPv6 switch, core versions, its own delay and the round trip. True when the
// node gave a valid answer for its host. The node's copy in the store's lists gets the same values. A
// newer test of the same node supersedes this one. Never throws.
QCoro::Task<bool> testNode(NodesStore &store, std::shared_ptr<Node> node, NodeTested onTested,
                           NodeTestFailed onTestFailed, bool allowRetry,
                           std::optional<qint64> startedAt = std::nullopt);
// testNode with the retry allowed.
QCoro::Task<bool> testSelectedNode(NodesStore &store, std::shared_ptr<Node> node, NodeTested onTested,
                                   NodeTestFailed onTestFailed);

// The query of a test: "t=<host>" and, when known, the public address, ISP, ISP keyword and country, each
// percent-encoded. None when the host is neither a DNS name nor an IP address literal.
std::optional<QByteArray> nodeTestQuery(const QString &host, const QString &ip, const QString &isp,
                                        const QString &ispKeyword, const QString &country);
bool isDnsNameOrIpLiteral(const QString &host);

// Who asks: the public address, ISP, ISP keyword and country that a test tells the node. By default the VPN
// controller's effective values; a replacement (tests, benchmarks) answers instead.
struct NodeTestAsker {
    QString ip, isp, ispKeyword, country;
};
NodeTestAsker nodeTestAsker();
void setNodeTestAsker(std::function<NodeTestAsker()> source);

// The limit of one attempt over connect, handshake and reply; 10 s unless set (tests and benchmarks).
std::chrono::milliseconds nodeTestDeadline();
void setNodeTestDeadline(std::optional<std::chrono::milliseconds> deadline);

// Reads a node's answer into it; false when it is not an answer for the node's host.
bool applyNodeAnswer(Node &node, const QByteArray &body);

}  // namespace mirrow::app
