#pragma once

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "core/listenable.h"
#include "node.h"
#include "nodes_dependencies.h"

class QWidget;

namespace mirrow::app {

// The user's chosen node and the type and region it was chosen under.
struct NodeSelection {
    QString type;
    QString region;
    std::optional<Node> selected;
};

// region -> nodes, in list order
using RegionNodes = QMap<QString, QList<Node>>;
// type -> region -> nodes
using NodesByType = QMap<QString, RegionNodes>;

// The node lists by type and region, the region names and weights, and the chosen node, which it stores in
// secure storage under "node" and hands to the VPN controller whenever it changes. The root view provides
// one to every page; screens listen to it and read its fields, and never change them. Runs on the UI thread;
// no operation throws to its caller.
class UserModel;

class NodesStore : public Listenable {
    Q_OBJECT
public:
    explicit NodesStore(NodesDependencies dependencies, QObject *parent = nullptr);
    ~NodesStore() override;

    // The store of the running view tree (the last one made that still lives); null before the root view.
    static NodesStore *active();

    // The tunnel, the host and the followers the selection and the tests move, and how they show.
    const NodesDependencies &dependencies() const { return m_deps; }

    // The session whose account the lists and the selection follow; the composition root connects it.
    void setUserModel(UserModel *users);
    UserModel *userModel() const;

    // --- The selection: what the connect path sends to the host ---
    const std::optional<NodeSelection> &selection() const { return m_selection; }
    // The chosen node, none when nothing is chosen.
    std::optional<Node> selectedNode() const;

    // --- Lists (read-only for screens) ---
    const QJsonArray &rawNodeList() const { return m_rawNodeList; }
    const NodesByType &enabledNodes() const { return m_enabledNodes; }
    const NodesByType &disabledNodes() const { return m_disabledNodes; }
    // language -> region -> display name
    const QHash<QString, QHash<QString, QString>> &regionNames() const { return m_regionNames; }
    const QHash<QString, int> &regionWeights() const { return m_regionWeights; }
    const QSet<QString> &knownRegions() const { return m_knownRegions; }
    const QSet<QString> &missingFlagCodes() const { return m_missingFlagCodes; }
    // A flag that could not be drawn: later lookups go straight to the install source's flag.
    void noteMissingFlagCode(const QString &code) { m_missingFlagCodes.insert(code); }
    // Resolved at construction; the flag of the install source, for regions without their own.
    const AsyncResult<QString> &aliasFlagPath() const { return m_aliasFlagPath; }
    // key -> node name -> masked name; one map for the whole process, written by the node list.
    static QHash<QString, QHash<QString, QString>> &maskedNodeNames();

    bool regionTestRunning() const { return m_regionTestRunning; }
    bool silentRegionTestRunning() const { return m_silentRegionTestRunning; }
    void setRegionTestRunning(bool running) { m_regionTestRunning = running; }
    void setSilentRegionTestRunning(bool running) { m_silentRegionTestRunning = running; }

    // --- Operations ---
    QCoro::Task<> refreshNodes(bool force = false, std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                               bool retest = false);
    QCoro::Task<> refreshRegionNames(bool force = false, std::optional<QString> language = std::nullopt,
                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                     std::optional<QJsonObject> partial = std::nullopt);
    QCoro::Task<> refreshRegionMisc();
    QCoro::Task<> revalidateSelection(bool retest, bool clearWhenEmpty = true);
    // True when the node was selected, pushed to the host and stored.
    QCoro::Task<bool> selectNode(QString type, QString region, Node node);
    void setNodeSelection(std::optional<NodeSelection> selection);
    QCoro::Task<> clearNodeSelection();
    QCoro::Task<> dropNodeSelection() { return clearNodeSelection(); }
    QCoro::Task<> restoreNodeSelection();
    // Completes once the constructor's restore has run.
    const AsyncEvent &selectionRestored() const { return m_selectionRestored; }

    // --- Node tests ---
    // The start of a new test of the node (milliseconds since the epoch, later than any earlier start of it),
    // which supersedes every older test of the same node.
    qint64 beginNodeTest(const Node &node);
    bool isCurrentTest(const Node &node, qint64 startedAt) const;
    // The node's copies in the lists take the test's results.
    void recordNodeTest(const Node &tested);

private:
    void regroup(const QJsonArray &list, QSet<QString> &regions);
    QCoro::Task<bool> noteRegions(QSet<QString> regions);
    QCoro::Task<> runRestore();
    // The region names the service gave at an earlier start, for every language not fetched yet: a restored
    // selection is then named from its first frame, before this start's fetch.
    QCoro::Task<> restoreRegionNames();
    // After a new list: tests the chosen node again, or chooses another node of its region silently.
    QCoro::Task<> retestSelected(Node selected, QString type, QString region, QList<Node> list);
    void retestRegion(const QString &type, const QString &region, const QList<Node> &list);
    void carryTestedSettings(const QString &type, const QString &region, const Node &from, const Node &to);

    NodesDependencies m_deps;
    QPointer<UserModel> m_users;
    QJsonArray m_rawNodeList;
    NodesByType m_enabledNodes;
    NodesByType m_disabledNodes;
    QHash<QString, QHash<QString, QString>> m_regionNames;
    QHash<QString, int> m_regionWeights;
    QSet<QString> m_knownRegions;
    std::optional<NodeSelection> m_selection;
    QSet<QString> m_missingFlagCodes;
    AsyncResult<QString> m_aliasFlagPath;
    AsyncEvent m_selectionRestored;
    // The start of the running test per node (id, host, ip and port).
    QHash<QString, qint64> m_testStarts;
    bool m_regionTestRunning = false;
    bool m_silentRegionTestRunning = false;
};

}  // namespace mirrow::app
