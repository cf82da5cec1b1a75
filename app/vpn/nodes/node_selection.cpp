// The selection: choosing, storing, restoring and keeping it valid after a new node list.
#include <QJsonDocument>
#include <QPointer>

#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/secure/secure_store.h"
#include "nodes_store.h"
#include "nodes_store_context.h"
#include "vpn/host_backend.h"

namespace mirrow::app {
namespace {

const QString kStoredNode = QStringLiteral("node");
const QString kStoredMaskedNames = QStringLiteral("maskedNoded");  // the stored name, spelled so

// A selection without a node is written without "selected". restoreNodeSelection looks for that
// key and treats text lacking it as no selection at all.
QJsonObject selectionToJson(const NodeSelection &selection)
{
    QJsonObject json{{QStringLiteral("type"), selection.type}, {QStringLiteral("region"), selection.region}};
    if (selection.selected)
        json.insert(QStringLiteral("selected"), nodeToJson(*selection.selected));
    return json;
}

// What the host needs to know of a node: a change in any of these means it must be pushed again.
bool differForHost(const std::optional<Node> &a, const std::optional<Node> &b)
{
    // An absent node is compared as a default one. The last term of the result still tells nothing
    // from a node whose compared fields are all at their defaults.
    const Node none;
    const Node &x = a ? *a : none;
    const Node &y = b ? *b : none;
    if (!a && !b)
        return false;
    return x.ip != y.ip || x.port != y.port || x.host != y.host || x.ipv6Enable != y.ipv6Enable ||
           x.tlsMode != y.tlsMode || x.dnsProtocol != y.dnsProtocol || x.linkupLimit != y.linkupLimit ||
           x.linkdownLimit != y.linkdownLimit || (!a != !b);
}

// Settings a test learns from the node; a new list does not know them.
struct TestedSettings {
    std::optional<QString> tlsMode, dnsProtocol, linkupLimit, linkdownLimit;
    bool ipv6Enable = false;
    bool operator==(const TestedSettings &) const = default;
};

TestedSettings testedSettingsOf(const Node &node)
{
    // The values fill the struct by position, in the order its fields are declared. The first four
    // share a type, so a swapped pair would compile and mix up the settings.
    return {node.tlsMode, node.dnsProtocol, node.linkupLimit, node.linkdownLimit, node.ipv6Enable};
}

void applyTestedSettings(Node &node, const TestedSettings &settings)
{
    node.tlsMode = settings.tlsMode;
    node.dnsProtocol = settings.dnsProtocol;
    node.linkupLimit = settings.linkupLimit;
    node.linkdownLimit = settings.linkdownLimit;
    node.ipv6Enable = settings.ipv6Enable;
}

}  // namespace

// Puts the choice in memory, hands it to the host, then stores it, and tells the listeners only
// once the write has succeeded. A false result does not undo the choice: the selection in memory
// stays set after a failed push or write.
QCoro::Task<bool> NodesStore::selectNode(QString type, QString region, Node node)
{
    // The store can be destroyed while a step is awaited, so members are touched after a wait only
    // if this pointer still holds.
    QPointer<NodesStore> self(this);
    // Named values only: GCC 12 destroys some temporaries of a coroutine's statements twice.
    try {
        const NodeSelection chosen{type, region, node};
        std::optional<NodeSelection> next = chosen;
        setNodeSelection(next);
        const std::optional<Node> none;
        // No explicit node means the selected one, so the selection has to be set before this
        // call.
        co_await m_deps.handOver.pushNode(none);
        if (!self)
            co_return false;
        const QJsonDocument document(selectionToJson(chosen));
        const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        const QString key = kStoredNode;
        const bool stored = co_await secureWrite(key, text);
        if (!self || !stored)
            co_return false;
        notifyListeners();
        co_return true;
    } catch (...) {
        logCaught(QStringLiteral("Selecting a node"));
        co_return false;
    }
}

// Changes the selection in memory only; storing it and telling the store's listeners are left to
// the callers.
void NodesStore::setNodeSelection(std::optional<NodeSelection> selection)
{
    // Read before the move below, because the push at the end depends on how the old and new nodes
    // differ.
    const std::optional<Node> previous = selectedNode();
    m_selection = std::move(selection);
    const std::optional<Node> chosen = selectedNode();
    // Analytics describe what the user is on now, so later events carry the node just chosen.
    QVariantMap defaults{{QStringLiteral("node_name"), chosen && chosen->name ? QVariant(*chosen->name) : QVariant()},
                         {QStringLiteral("node_type"), chosen && chosen->type ? QVariant(*chosen->type) : QVariant()}};
    detach(addAnalyticsDefaults(std::move(defaults)));
    // With the tunnel down, the host gets the node as soon as a field it needs differs. A node
    // that changed only its name is not pushed, and nothing is pushed from here under a running
    // tunnel.
    if (HostBackend::helper() && !m_deps.tunnel.isUp() && differForHost(previous, chosen))
        detach(m_deps.handOver.pushNode(std::nullopt));
}

// Does nothing until the host is confirmed, so the selection outlives a call made before that. The
// switch-off is started but not awaited, and the selection is emptied in memory before the stored
// one is touched.
QCoro::Task<> NodesStore::clearNodeSelection()
{
    if (!HostRegistry::instance().hostConfirmed())
        co_return;
    QPointer<NodesStore> self(this);
    try {
        detach(m_deps.tunnel.switchOff(true));
        const std::optional<NodeSelection> none;
        setNodeSelection(none);
        const std::optional<QString> deleted;
        co_await secureWrite(kStoredNode, deleted);
        if (self)
            notifyListeners();
    } catch (...) {
        logCaught(QStringLiteral("Clearing the node selection"));
    }
}

QCoro::Task<> NodesStore::runRestore()
{
    try {
        co_await restoreNodeSelection();
    } catch (...) {
        logCaught(QStringLiteral("Restoring the node selection"));
    }
    // Set after a failed restore too: it tells that the attempt is over, not that a node was
    // found.
    m_selectionRestored.set();
}

QCoro::Task<> NodesStore::restoreNodeSelection()
{
    QPointer<NodesStore> self(this);
    try {
        const std::optional<QJsonValue> stored = co_await secureReadJson(kStoredNode);
        if (!self)
            co_return;
        // Region names are restored whether or not a node was stored.
        co_await restoreRegionNames();
        if (!self)
            co_return;
        if (stored && stored->isObject() && stored->toObject().contains(QLatin1String("selected"))) {
            const QJsonObject json = stored->toObject();
            std::optional<NodeSelection> restored = NodeSelection();
            restored->type = json.value(QLatin1String("type")).toVariant().toString();
            restored->region = json.value(QLatin1String("region")).toVariant().toString();
            restored->selected = nodeFromJson(json.value(QLatin1String("selected")).toObject());
            setNodeSelection(restored);
            // The node lists may not have been fetched yet, so finding no nodes of this type must
            // not drop the restored choice; hence the false.
            co_await revalidateSelection(true, false);
            if (!self)
                co_return;
            notifyListeners();
        }
        const std::optional<QString> masked = co_await secureRead(kStoredMaskedNames);
        // The table is shared by the whole process. It is emptied even when nothing is stored, so
        // old entries do not linger.
        auto &names = maskedNodeNames();
        names.clear();
        if (masked) {
            const QJsonObject object = QJsonDocument::fromJson(masked->toUtf8()).object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // The stored text is an object of objects: {"a":{"b":"c"}} gives names["a"]["b"] =
                // "c". An outer value that is no object gives an empty inner table.
                QHash<QString, QString> entries;
                const QJsonObject inner = it.value().toObject();
                for (auto e = inner.begin(); e != inner.end(); ++e)
                    entries.insert(e.key(), e.value().toVariant().toString());
                names.insert(it.key(), entries);
            }
        }
    } catch (...) {
        logCaught(QStringLiteral("Restoring the node selection"));
    }
}

// Checks the selection against the current lists. It is cleared when its region or node is gone;
// when its type has no nodes at all, clearWhenEmpty decides. A node that is still listed keeps its
// tested settings and, if asked for, is tested again.
QCoro::Task<> NodesStore::revalidateSelection(bool retest, bool clearWhenEmpty)
{
    if (!m_selection)
        co_return;
    QPointer<NodesStore> self(this);
    const QString type = m_selection->type;
    const QString region = m_selection->region;
    const RegionNodes regular = m_enabledNodes.value(type);
    // A copy, so adding the disabled nodes for an admin leaves the store's own lists as they are.
    // An admin can thus keep a disabled node selected.
    RegionNodes candidates = regular;
    bool signedIn = false;
    if (UserModel *users = m_users.data()) {
        if (users->hasRole(QStringLiteral("admin"))) {
            const RegionNodes disabled = m_disabledNodes.value(type);
            for (auto it = disabled.begin(); it != disabled.end(); ++it)
                candidates[it.key()].append(it.value());
        }
        signedIn = users->isSignedIn();
        // Without a user model the caller's wish stands; with one, a signed-out user gets no
        // retest.
        retest = retest && signedIn;
    }
    if (candidates.isEmpty()) {
        if (clearWhenEmpty)
            co_await clearNodeSelection();
        co_return;
    }
    if (!candidates.contains(region) || !m_selection->selected) {
        co_await clearNodeSelection();
        co_return;
    }
    // Only enabled nodes go into a retest, for an admin too. The list is empty when the region has
    // nothing but disabled nodes.
    const QList<Node> list = regular.value(region);
    Node selected = *m_selection->selected;
    const QList<Node> &inRegion = candidates[region];
    const auto found = std::find_if(inRegion.begin(), inRegion.end(), [&](const Node &n) {
        // While signed out, an equal id is enough to recognise the node even if sameNode says no.
        return sameNode(n, selected) || (!signedIn && n.id == selected.id);
    });
    if (found == inRegion.end()) {
        co_await clearNodeSelection();
        if (self && retest && !m_regionTestRunning && !list.isEmpty())
            retestRegion(type, region, list);
        co_return;
    }
    Node current = *found;
    // The list entry comes without tested settings, so the selection's own are laid over it before
    // it can become the new selection.
    applyTestedSettings(current, testedSettingsOf(selected));
    carryTestedSettings(type, region, selected, current);
    // Only a changed disable flag makes the list's entry the new selection here; otherwise the
    // selected node stays as it was.
    if (signedIn && current.disable != selected.disable) {
        selected.disable = current.disable;
        m_selection->selected = selected;
        co_await selectNode(type, region, current);
        if (!self)
            co_return;
    }
    // Runs on its own, so a list refresh does not wait for the test. It gets the node with its
    // remembered settings, against which the test's findings are compared.
    if (retest && !m_regionTestRunning && !selected.disable)
        detach(retestSelected(selected, type, region, list));
}

// The list's copy of the chosen node keeps what the last test learnt of it.
void NodesStore::carryTestedSettings(const QString &type, const QString &region, const Node &from, const Node &to)
{
    // Both lists are searched because the chosen node may be a disabled one. The region is looked
    // up before it is indexed, since indexing would add an empty region.
    for (NodesByType *lists : {&m_enabledNodes, &m_disabledNodes}) {
        auto typeIt = lists->find(type);
        if (typeIt == lists->end() || !typeIt->contains(region))
            continue;
        for (Node &node : (*typeIt)[region])
            if (sameNode(node, to))
                applyTestedSettings(node, testedSettingsOf(from));
    }
}

}  // namespace mirrow::app
