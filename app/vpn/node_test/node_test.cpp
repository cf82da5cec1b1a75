/*
 * Runs one node test from start to recorded result. testNode builds the query from the node's host
 * and the asker values, hands a request to NodeExchange::run and waits for it, then passes the
 * body to applyNodeAnswer. A failure may lead to one more attempt through a second call of
 * testNode with the retry switched off. The asker source and the deadline are process-wide
 * settings that are read again at every attempt. The outcome reaches the store through
 * recordNodeTest and the caller through a callback.
 */
#include "node_test.h"

#include <QDateTime>
#include <QPointer>
#include <cerrno>

#include "core/logs/log_shipping_agent.h"
#include "node_exchange.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/nodes/nodes_store_context.h"
#include "vpn/public_ip/public_ip_detector.h"

namespace mirrow::app {
namespace {

std::function<NodeTestAsker()> &askerSource()
{
    // Starts empty, which makes nodeTestAsker() fall back to the detector; setting an empty
    // function restores that.
    static std::function<NodeTestAsker()> source;
    return source;
}

std::optional<std::chrono::milliseconds> &deadlineSetting()
{
    static std::optional<std::chrono::milliseconds> deadline;
    return deadline;
}

void reportFailure(const Node &node, const QString &error)
{
    // Asked first, so that the node is not turned into JSON when the event is off.
    if (!isLogEventOn(QStringLiteral("node_error_single")))
        return;
    QVariantMap record = nodeToJson(node).toVariantMap();
    // A node without a name gives just the prefix. Both inserts come after the node's own fields,
    // so they would replace a field of the same key.
    record.insert(QStringLiteral("message"), QStringLiteral("Node Failed: ") + node.name.value_or(QString()));
    record.insert(QStringLiteral("node_error"), error);
    sendRemoteLog(std::move(record));
}

}  // namespace

NodeTestAsker nodeTestAsker()
{
    if (askerSource())
        return askerSource()();
    NodeTestAsker values;
    // Without a detector the four texts stay empty, and nodeTestQuery leaves empty values out of
    // the query.
    if (const PublicIpDetector *detector = publicAddressDetector()) {
        values.ip = detector->effectiveIp();
        values.isp = detector->effectiveIsp();
        values.ispKeyword = detector->effectiveIspKeyword();
        values.country = detector->publicCountry();
    }
    return values;
}

void setNodeTestAsker(std::function<NodeTestAsker()> source) { askerSource() = std::move(source); }

// An unset value, nullopt, means the exchange's own default. A change takes effect at the next
// attempt.
std::chrono::milliseconds nodeTestDeadline() { return deadlineSetting().value_or(NodeExchange::kDefaultDeadline); }

void setNodeTestDeadline(std::optional<std::chrono::milliseconds> deadline) { deadlineSetting() = deadline; }

QCoro::Task<bool> testNode(NodesStore &store, std::shared_ptr<Node> node, NodeTested onTested,
                           NodeTestFailed onTestFailed, bool allowRetry, std::optional<qint64> startedAt)
{
    // The store may be destroyed while this coroutine is suspended. Past the first co_await it is
    // reached through this pointer, which turns null then, and no longer through the reference.
    QPointer<NodesStore> guard(&store);
    qint64 start = 0;
    // A retry brings the start of the first attempt: it stays the same test for the store, and the
    // fields below were already cleared.
    if (startedAt) {
        start = *startedAt;
    } else {
        start = store.beginNodeTest(*node);
        node->testError.reset();
        node->testStartedAt = start;
        node->latencyMs.reset();
        node->serverDelayMs.reset();
        node->ispPenaltyMs.reset();
    }

    const bool tunnelUp = store.dependencies().tunnel.isUp();
    const QString host = node->host.value_or(QString());
    const NodeTestAsker asker = nodeTestAsker();
    NodeExchangeResult result;
    const std::optional<QByteArray> query = nodeTestQuery(host, asker.ip, asker.isp, asker.ispKeyword, asker.country);
    bool portOk = false;
    // A missing port becomes an empty text, which fails to parse. The range check below must
    // precede the cast to quint16, which would turn 65536 into 0.
    const int port = node->port.value_or(QString()).toInt(&portOk);
    // With the tunnel up, the first attempt goes to statusIp; the retry, called with allowRetry
    // false, goes to ip. With the tunnel down both use ip.
    const QString target = (tunnelUp && allowRetry ? node->statusIp : node->ip).value_or(QString());
    if (!query) {
        result.error = QStringLiteral("invalid node host");
    } else if (!portOk || port <= 0 || port > 65535) {
        result.error = QStringLiteral("invalid node port");
    } else if (target.isEmpty()) {
        result.error = QStringLiteral("invalid node address");
    } else {
        NodeExchange::Request request;
        request.target = target;
        request.port = static_cast<quint16>(port);
        request.serverName = host;
        request.deadline = nodeTestDeadline();
        request.bytes = "GET /system/state?" + *query + " HTTP/1.1\r\nHost: " + host.toLatin1() +
                        "\r\nConnection: close\r\n\r\n";
        // The check gets its own copy of the node, so later changes to the shared one cannot alter
        // which test it asks about.
        const Node identity = *node;
        request.stillCurrent = [guard, identity, start] { return guard && guard->isCurrentTest(identity, start); };
        result = co_await NodeExchange::run(std::move(request));
    }

    if (result.outcome == NodeExchangeResult::Outcome::Answered) {
        if (applyNodeAnswer(*node, result.body)) {
            // A start of 1000 and an answer at 1250 give 250 ms. After a retry the start is still
            // the first attempt's, so the time covers both.
            node->latencyMs = QDateTime::currentMSecsSinceEpoch() - start;
            if (guard)
                guard->recordNodeTest(*node);
            if (onTested)
                onTested(*node);
            co_return true;
        }
        // A reply that is not a valid answer for this host counts as a failure and can still be
        // retried below.
        result.outcome = NodeExchangeResult::Outcome::Failed;
        result.error = QStringLiteral("server down");
    }

    if (allowRetry && guard) {
        // The system could not assign the local address for the connection. The node is then
        // pushed through the hand-over before the second attempt.
        const bool addressUnavailable = result.connectError == EADDRNOTAVAIL;
        const bool statusAddressInUse = guard->dependencies().tunnel.isUp() && node->statusIp != node->ip;
        if (addressUnavailable) {
            const std::optional<Node> explicitNode = *node;
            co_await guard->dependencies().handOver.pushNode(explicitNode);
        }
        // The guard is tested again because pushNode may have suspended long enough for the store
        // to go. Moving the callbacks is fine here, as this call returns without using them again.
        if ((addressUnavailable || statusAddressInUse) && guard)
            co_return co_await testNode(*guard, node, std::move(onTested), std::move(onTestFailed), false, start);
    }
    node->testError = result.error;
    if (guard)
        guard->recordNodeTest(*node);
    if (onTestFailed)
        onTestFailed(result.error);
    reportFailure(*node, result.error);
    co_return false;
}

QCoro::Task<bool> testSelectedNode(NodesStore &store, std::shared_ptr<Node> node, NodeTested onTested,
                                   NodeTestFailed onTestFailed)
{
    co_return co_await testNode(store, std::move(node), std::move(onTested), std::move(onTestFailed), true);
}

}  // namespace mirrow::app
