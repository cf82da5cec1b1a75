// What the store does after a new list when the chosen node must be tested again, and the bookkeeping of
// node tests.
#include <QDateTime>
#include <QPointer>

#include "core/guarded_scope.h"
#include "nodes_store.h"
#include "vpn/node_test/node_test.h"
#include "vpn/region_test/region_test.h"

namespace mirrow::app {
namespace {

QString testKey(const Node &node)
{
    return QStringList{node.id.value_or(QString()), node.host.value_or(QString()), node.ip.value_or(QString()),
                       node.port.value_or(QString())}
        .join(QLatin1Char('|'));
}

struct RetestedSettings {
    std::optional<QString> tlsMode, dnsProtocol, linkupLimit, linkdownLimit;
    bool ipv6Enable = false;
    bool operator==(const RetestedSettings &) const = default;
};

RetestedSettings settingsOf(const Node &node)
{
    return {node.tlsMode, node.dnsProtocol, node.linkupLimit, node.linkdownLimit, node.ipv6Enable};
}

}  // namespace

qint64 NodesStore::beginNodeTest(const Node &node)
{
    const QString key = testKey(node);
    const qint64 start = std::max(QDateTime::currentMSecsSinceEpoch(), m_testStarts.value(key, 0) + 1);
    m_testStarts.insert(key, start);
    return start;
}

bool NodesStore::isCurrentTest(const Node &node, qint64 startedAt) const
{
    return m_testStarts.value(testKey(node), startedAt) == startedAt;
}

void NodesStore::recordNodeTest(const Node &tested)
{
    for (NodesByType *lists : {&m_enabledNodes, &m_disabledNodes}) {
        if (!tested.type || !tested.region)
            continue;
        auto typeIt = lists->find(*tested.type);
        if (typeIt == lists->end() || !typeIt->contains(*tested.region))
            continue;
        for (Node &node : (*typeIt)[*tested.region]) {
            if (!sameNode(node, tested))
                continue;
            // Only the values a test learns; the list's own fields stay as the service sent them.
            node.tlsMode = tested.tlsMode;
            node.version = tested.version;
            node.coreVersions = tested.coreVersions;
            node.dnsProtocol = tested.dnsProtocol;
            node.linkupLimit = tested.linkupLimit;
            node.linkdownLimit = tested.linkdownLimit;
            node.ipv6Enable = tested.ipv6Enable;
            node.testStartedAt = tested.testStartedAt;
            node.latencyMs = tested.latencyMs;
            node.serverDelayMs = tested.serverDelayMs;
            node.testError = tested.testError;
        }
    }
}

void NodesStore::retestRegion(const QString &type, const QString &region, const QList<Node> &list)
{
    retestRegionSilently(*this, type, region, list);
}

// The chosen node still exists: test it again; when it does not answer, or answers with a delay while other
// nodes of its region could do better, choose another one silently.
QCoro::Task<> NodesStore::retestSelected(Node selected, QString type, QString region, QList<Node> list)
{
    QPointer<NodesStore> self(this);
    const RetestedSettings remembered = settingsOf(selected);
    auto node = std::make_shared<Node>(selected);
    std::optional<Node> tested;
    NodeTested onTested = [&tested](const Node &n) { tested = n; };
    const NodeTestFailed onFailed;
    const bool answered = co_await testSelectedNode(*this, node, onTested, onFailed);
    if (!self)
        co_return;
    if (!answered || !tested) {
        co_await clearNodeSelection();
        if (self && list.size() > 1 && !m_regionTestRunning)
            retestRegion(type, region, list);
        co_return;
    }
    const std::optional<Node> current = selectedNode();
    if (!current || !sameNode(*current, *tested))
        co_return;
    if (tested->serverDelayMs.value_or(0) > 0 && list.size() > 1 && !m_regionTestRunning &&
        !m_deps.tunnel.isUp()) {
        retestRegion(type, region, list);
        co_return;
    }
    if (settingsOf(*tested) == remembered)
        co_return;
    co_await selectNode(type, region, *tested);
}

}  // namespace mirrow::app
