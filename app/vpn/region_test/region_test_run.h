#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "region_test_presenter.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {

// One run of the region test, owned by the run and released when it ends.
class RegionTestRun : public QObject {
public:
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr std::chrono::milliseconds kPickRecheck{500};
    static constexpr std::chrono::milliseconds kTierSettle{500};
    static constexpr int kTailRounds = 6;
    static constexpr int kDefaultMismatchPenaltyMs = 2000;
    // Node tests in flight at once; the others wait in list order and start as earlier ones end. The bound
    // keeps the connections, and the answers that arrive together, to what one UI-thread turn handles.
    static constexpr int kTestsInFlight = 32;

    RegionTestRun(NodesStore &store, QString type, QString region, QList<Node> nodes, QPointer<QWidget> context,
                  bool silent);

    QCoro::Task<> execute();

private:
    enum Tier { A, B, C, D, TierCount };

    bool passesPlanGate();
    void showRefusal(const QString &prefix, const QVariantMap &storeExtra);
    void startTests();
    void startWaitingTests();
    QCoro::Task<> runTest(std::shared_ptr<Node> node);
    QCoro::Task<> rankTestedNode(Node node);
    QCoro::Task<> pickFromTiers();
    QCoro::Task<> finishRegionTestPicked();
    void finishRegionTestEmpty();
    void stopTicker();
    QCoro::Task<> cancel();
    QCoro::Task<> tail();

    QPointer<NodesStore> m_store;
    // The store's, kept for the whole run: the tunnel is switched back on even when the store went.
    NodesDependencies m_deps;
    QString m_type;
    QString m_region;
    QList<Node> m_nodes;
    QPointer<QWidget> m_context;
    bool m_silent;

    QList<Node> m_tiers[TierCount];
    QString m_keyword;
    bool m_keywordKnown = false;
    bool m_someNodeListsIt = false;
    int m_mismatchPenaltyMs = kDefaultMismatchPenaltyMs;
    int m_pending = 0;
    bool m_picking = false;
    QTimer m_ticker;
    int m_testsLeft = 0;
    int m_testsRunning = 0;
    qsizetype m_nextTest = 0;
    // Set once nothing is chosen any more (picked, empty, cancelled): tests not yet started never start.
    bool m_testsClosed = false;
    bool m_testsEnded = false;
    bool m_wasTunneled = false;
    bool m_cancelled = false;
    std::optional<NodeSelection> m_previousSelection;
    std::shared_ptr<RegionTestOverlay> m_overlay;
    AsyncEvent m_tunnelOff;
    // Set when every test has ended or the ticker has stopped, whichever comes first.
    AsyncEvent m_settled;
};

}  // namespace mirrow::app
