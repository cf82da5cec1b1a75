/*
 * Picks a node for a region by testing its nodes and letting them race. A run passes the plan
 * gate, switches the tunnel off, learns the asker's provider and starts the tests; each tested
 * node then enters a tier once a wait as long as its delay is over. Meanwhile a ticker looks for
 * the first filled tier and selects a node from it. Picking, an empty end and a cancel all stop
 * the ticker, which wakes the main coroutine. Since objects can vanish during any wait, the code
 * checks guarded pointers after resuming.
 */
#include "region_test.h"

#include <QPointer>
#include <QRandomGenerator>

#include <qcoro/qcorotimer.h>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/router/router.h"
#include "region_test_run.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store_context.h"
#include "vpn/public_ip/public_ip_detector.h"

namespace mirrow::app {
namespace {

const QString kFree = QStringLiteral("free");

}  // namespace

bool isKnownNodeType(const QString &type)
{
    static const QStringList known{QStringLiteral("free"), QStringLiteral("free_signup"), QStringLiteral("regular"),
                                   QStringLiteral("vip"),  QStringLiteral("svip"),        QStringLiteral("admin")};
    return known.contains(type);
}

// Only prepares the run: the ticker stays idle until execute() has started the tests.
RegionTestRun::RegionTestRun(NodesStore &store, QString type, QString region, QList<Node> nodes,
                             QPointer<QWidget> context, bool silent)
    : m_store(&store), m_deps(store.dependencies()), m_type(std::move(type)), m_region(std::move(region)), m_nodes(std::move(nodes)),
      m_context(std::move(context)), m_silent(silent)
{
    m_ticker.setInterval(kTick);
    // Each tick starts its own pick, so several can be under way at once; m_picking makes the
    // later ones wait.
    connect(&m_ticker, &QTimer::timeout, this, [this] { detach(pickFromTiers()); });
}

// --- Plan gate ---

bool RegionTestRun::passesPlanGate()
{
    UserModel *users = (m_store ? m_store->userModel() : nullptr);
    const bool hasUser = users && users->user().has_value();
    if (hasUser && users->hasRole(QStringLiteral("admin")))
        return true;
    // Comes before any check of the user, so free nodes can be tested without a signed-in user.
    if (m_type == kFree || m_type == QLatin1String("free_signup"))
        return true;
    // A user whose type is empty counts as being on the free plan.
    const QString plan = hasUser && !users->user()->type.isEmpty() ? users->user()->type : kFree;
    // A type the gate does not know is refused like a paid one: only the types above may pass unchecked.
    if (!hasUser || !isKnownNodeType(m_type) || (m_type == QLatin1String("regular") && plan == kFree)) {
        showRefusal(QStringLiteral("vip"), {});
        return false;
    }
    if (m_type == QLatin1String("vip") && plan != QLatin1String("vip")) {
        showRefusal(QStringLiteral("svip"), {{QStringLiteral("type"), QStringLiteral("vip")}});
        return false;
    }
    return true;
}

void RegionTestRun::showRefusal(const QString &prefix, const QVariantMap &storeExtra)
{
    // A silent run is still refused, it just shows no dialog.
    if (m_silent)
        return;
    UserModel *users = (m_store ? m_store->userModel() : nullptr);
    const QString plan = users && users->user() && !users->user()->type.isEmpty() ? users->user()->type : kFree;
    RegionRefusedDialog dialog;
    // The prefix chooses the texts: "vip" leads to the key "vip_location_not_allowed_title".
    dialog.title = translate(prefix + QStringLiteral("_location_not_allowed_title"));
    dialog.message = translate(prefix + QStringLiteral("_location_not_allowed_msg"), std::nullopt,
                               {{QStringLiteral("user_type"), translate(plan + QStringLiteral("_user"))}});
    dialog.mainButton = translate(prefix + QStringLiteral("_location_not_allowed_button"));
    dialog.textButton = translate(QStringLiteral("share_and_earn"));
    // The context and the extra values are parameters, so they live in the coroutine's frame while
    // the dialog is open. The presenter is held by reference and must outlive the dialog.
    auto follow = [](RegionTestPresenter &presenter, AsyncResult<RegionRefusedChoice> shown,
                     QPointer<QWidget> context, QVariantMap extra) -> QCoro::Task<> {
        const RegionRefusedChoice choice = co_await shown;
        if (context && choice != RegionRefusedChoice::None)
            presenter.openRefusedChoice(context, choice, extra);
    };
    detach(follow(m_deps.regionTests, m_deps.regionTests.showRegionRefused(m_context, dialog), m_context, storeExtra));
}

// --- The run ---

QCoro::Task<> RegionTestRun::execute()
{
    QPointer<RegionTestRun> self(this);
    // While a visible test is running, a second run of either kind ends here without changing
    // anything.
    if (!m_store || m_store->regionTestRunning())
        co_return;
    if (!passesPlanGate())
        co_return;
    if (m_silent) {
        m_store->setSilentRegionTestRunning(true);
    } else {
        m_store->setRegionTestRunning(true);
        // A visible run takes over from a silent one: the silent run sees regionTestRunning() at
        // its next pick and stops.
        m_store->setSilentRegionTestRunning(false);
    }
    // Remembered before anything changes, so that cancel() can put this node back.
    m_previousSelection = m_store->selection();

    if (!m_silent) {
        const QString message = translate(QStringLiteral("region_select"));
        m_overlay =
            m_deps.regionTests.showProgress(m_context, message, translate(QStringLiteral("cancel_node_test")));
        // Has no captures, because the closure is gone by the time the popup closes; the guarded
        // run in the frame tells whether there is still something to cancel.
        auto watch = [](QPointer<RegionTestRun> run, AsyncResult<bool> closed) -> QCoro::Task<> {
            const bool cancelled = co_await closed;
            if (run && cancelled)
                co_await run->cancel();
        };
        detach(watch(self, m_overlay->closed()));
    }

    if (m_deps.tunnel.isUp()) {
        // Set before the wait, so a cancel during the switch-off already knows that the tunnel has
        // to come back.
        m_wasTunneled = true;
        co_await m_deps.tunnel.switchOff(false);
        if (!self)
            co_return;
    }
    // Releases a cancel() that waits for the switch-off to end. It is set without a tunnel too,
    // otherwise that cancel would wait forever.
    m_tunnelOff.set();
    if (m_cancelled)
        co_return;

    if (PublicIpDetector *detector = publicAddressDetector()) {
        // Waits until the tunnel is down, and must finish before the provider keyword is read
        // below.
        co_await detector->awaitPublicIpAndIsp();
        if (!self || m_cancelled)
            co_return;
    }
    m_keyword = nodeTestAsker().ispKeyword;
    m_keywordKnown = !m_keyword.isEmpty();
    // If no node lists the keyword, a penalty would hold all of them back alike, so
    // rankTestedNode() then leaves it out.
    m_someNodeListsIt = m_keywordKnown && std::any_of(m_nodes.begin(), m_nodes.end(), [this](const Node &n) {
                            return n.listsIsp(m_keyword);
                        });
    bool ok = false;
    // A missing or non-numeric setting falls back to the default, while "0" is a valid number and
    // turns the penalty off.
    const int penalty = RemoteConfig::instance().text(QStringLiteral("isp_mismatch_delay")).trimmed().toInt(&ok);
    m_mismatchPenaltyMs = ok ? penalty : kDefaultMismatchPenaltyMs;

    startTests();
    m_ticker.start();
    // The copy shares the event's state and lives in this frame, so the wait does not depend on
    // the run's member.
    const AsyncEvent settled = m_settled;
    co_await settled;
    if (!self)
        co_return;
    co_await tail();
    // Still active here means that neither a pick, an empty end nor a cancel has finished the run.
    if (self && m_ticker.isActive()) {
        // The tail ran out with nothing chosen and nothing ended: leave no run marked as running.
        stopTicker();
        m_picking = false;
        if (m_store) {
            m_store->setRegionTestRunning(false);
            m_store->setSilentRegionTestRunning(false);
        }
        if (m_overlay)
            m_overlay->dismiss();
    }
}

void RegionTestRun::startTests()
{
    m_testsLeft = static_cast<int>(m_nodes.size());
    // With no nodes, no test can ever report the end. The first tick finds the tests ended and
    // nothing pending, and takes the empty path.
    if (m_testsLeft == 0) {
        m_testsEnded = true;
        return;
    }
    startWaitingTests();
}

void RegionTestRun::startWaitingTests()
{
    // Keeps at most kTestsInFlight tests going. It is called again after each finished test, and
    // m_testsClosed stops new ones once the run has ended.
    while (!m_testsClosed && m_testsRunning < kTestsInFlight && m_nextTest < m_nodes.size()) {
        // Counted before the start, because a test may finish at once and lower the count again.
        ++m_testsRunning;
        detach(runTest(std::make_shared<Node>(m_nodes.at(m_nextTest++))));
    }
}

QCoro::Task<> RegionTestRun::runTest(std::shared_ptr<Node> node)
{
    QPointer<RegionTestRun> self(this);
    if (!m_store)
        co_return;
    NodeTested onTested = [self](const Node &tested) {
        // Detached, so a node waiting out its delay does not hold up the test that reported it.
        if (self)
            detach(self->rankTestedNode(tested));
    };
    const NodeTestFailed noFailureCallback;
    try {
        co_await testNode(*m_store, node, onTested, noFailureCallback, true);
    } catch (...) {
        // A failing node simply never enters a tier.
        logCaught(QStringLiteral("Testing a region's node"));
    }
    if (!self)
        co_return;
    // Failed tests are counted down like successful ones; otherwise one bad node would keep the
    // run from ever seeing its tests end.
    --m_testsRunning;
    if (--m_testsLeft == 0) {
        m_testsEnded = true;
        m_settled.set();
        co_return;
    }
    startWaitingTests();
}

// Turns a delay into a head start: the lower it is, the sooner the node can be picked. With a
// delay of 120 ms and a penalty of 300 ms, a node that does not list the provider enters its tier
// after 420 ms, while a matching one needs 120 ms.
QCoro::Task<> RegionTestRun::rankTestedNode(Node node)
{
    QPointer<RegionTestRun> self(this);
    const bool match = m_keywordKnown && node.listsIsp(m_keyword);
    // A node without a measured delay is treated as having none.
    const qint64 delay = node.serverDelayMs.value_or(0);
    const Tier tier = delay < 1 ? (match ? A : B) : (match ? C : D);
    // Applies only to a node that does not list the provider while another node does.
    const qint64 penalty = match || !m_someNodeListsIt ? 0 : m_mismatchPenaltyMs;
    node.ispPenaltyMs = penalty >= 1 ? std::optional<qint64>(penalty) : std::nullopt;
    if (delay + penalty < 1) {
        m_tiers[tier].append(node);
        co_return;
    }
    ++m_pending;
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay + penalty));
    if (!self)
        co_return;
    m_tiers[tier].append(node);
    // The node stays counted as pending for a while after entering its tier, so a tick can pick it
    // before the run is declared empty.
    co_await QCoro::sleepFor(kTierSettle);
    if (self)
        --m_pending;
}

// One tick's look at the tiers. It waits for a pick already under way, then takes a random node
// from the first tier that holds any, and ends the run as empty when nothing more can arrive.
QCoro::Task<> RegionTestRun::pickFromTiers()
{
    QPointer<RegionTestRun> self(this);
    while (m_picking) {
        co_await QCoro::sleepFor(kPickRecheck);
        if (!self)
            co_return;
    }
    if (!m_store)
        co_return;
    // A silent run gives way to a visible test, and also to a selection that already exists;
    // retestRegionSilently() clears the old one beforehand for this reason.
    if (m_silent && (m_store->regionTestRunning() || m_store->selection())) {
        stopTicker();
        m_store->setSilentRegionTestRunning(false);
        m_picking = false;
        co_return;
    }
    // Checked after the wait above, since the earlier pick may have ended the run.
    if (m_ticker.isActive()) {
        for (const QList<Node> &tier : m_tiers) {
            if (tier.isEmpty())
                continue;
            m_picking = true;
            // A copy, because other nodes can be added to the tiers during the selection below;
            // for the same reason the loop is left right after it.
            const Node chosen = tier.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(tier.size())));
            const bool selected = co_await m_store->selectNode(m_type, m_region, chosen);
            if (!self)
                co_return;
            // A cancel during the selection has stopped the ticker, so the chosen node is not
            // treated as a result and cancel() restores the earlier one.
            if (!selected || !m_ticker.isActive())
                m_picking = false;
            else
                co_await finishRegionTestPicked();
            break;
        }
    }
    // All three are needed: tests may be over while a tested node is still waiting out its delay.
    if (self && m_ticker.isActive() && m_testsEnded && m_pending == 0)
        finishRegionTestEmpty();
}

// The common end of every outcome: no further test starts, no further pick begins, and execute()
// wakes up. Tests already in flight are not interrupted.
void RegionTestRun::stopTicker()
{
    m_testsClosed = true;
    m_ticker.stop();
    m_settled.set();
}

QCoro::Task<> RegionTestRun::finishRegionTestPicked()
{
    QPointer<RegionTestRun> self(this);
    stopTicker();
    m_store->setSilentRegionTestRunning(false);
    m_picking = false;
    m_store->setRegionTestRunning(false);
    // The tunnel comes back only if this run took it down and nothing else has raised it since.
    if (!m_deps.tunnel.isUp() && m_wasTunneled) {
        if (UserModel *users = (m_store ? m_store->userModel() : nullptr)) {
            const std::optional<Node> node = m_store->selectedNode();
            RefreshUserOptions options;
            options.used = true;
            // Joins name and type, as in "name|vip"; a node without a type is left out of the
            // request.
            if (node && node->type)
                options.node = node->name.value_or(QString()) + QLatin1Char('|') + *node->type;
            // Not awaited, so reconnecting does not wait for the refreshed user.
            detach(users->refreshUser(options));
        }
        co_await m_deps.tunnel.switchOn();
        if (!self)
            co_return;
        m_deps.followers.trayMenuStale();
    }
    if (m_overlay)
        m_overlay->dismiss();
    if (!m_silent && m_context)
        if (Router *router = Router::of(m_context); router && router->canPop())
            router->pop();
}

// Ends the run without a node: the selection is cleared, and a tunnel that was up before stays
// down, with its followers told to update.
void RegionTestRun::finishRegionTestEmpty()
{
    stopTicker();
    m_store->setSilentRegionTestRunning(false);
    detach(m_store->clearNodeSelection());
    m_picking = false;
    m_store->setRegionTestRunning(false);
    if (m_wasTunneled)
        m_deps.followers.tunnelStateChanged();
    if (m_overlay)
        m_overlay->dismiss();
    if (m_silent || !m_context)
        return;
    if (isLogEventOn(QStringLiteral("node_error_region"))) {
        // Missing names and hosts become empty strings, so the same index in both lists means the
        // same node.
        QStringList names, hosts;
        for (const Node &node : m_nodes) {
            names.append(node.name.value_or(QString()));
            hosts.append(node.host.value_or(QString()));
        }
        sendRemoteLog({{QStringLiteral("region"), m_region},
                       {QStringLiteral("message"), QStringLiteral("No server in the region: ") + m_type +
                                                       QStringLiteral(" - ") + m_region},
                       {QStringLiteral("node_name"), names},
                       {QStringLiteral("node_host"), hosts}});
    }
    m_deps.regionTests.showNoServer(m_context, translate(QStringLiteral("region_no_server")));
}

// The user gave up waiting: nothing more is chosen, and the node and connection of before come back.
QCoro::Task<> RegionTestRun::cancel()
{
    QPointer<RegionTestRun> self(this);
    // Tells execute() to stop at its next check if it is still waiting for the tunnel or the
    // public address.
    m_cancelled = true;
    stopTicker();
    m_picking = false;
    if (m_store)
        m_store->setRegionTestRunning(false);
    const AsyncEvent tunnelOff = m_tunnelOff;
    // The switch-off must be finished before the tunnel can be switched on again below.
    co_await tunnelOff;
    if (!self || !m_store)
        co_return;
    const std::optional<Node> previous = m_previousSelection ? m_previousSelection->selected : std::nullopt;
    const std::optional<Node> now = m_store->selectedNode();
    // Needed only when a pick had already changed the selection; an unchanged node is not selected
    // again.
    if (previous && (!now || !sameNode(*previous, *now)))
        co_await m_store->selectNode(m_previousSelection->type, m_previousSelection->region, *previous);
    if (!self || !m_store)
        co_return;
    if (m_wasTunneled && !m_deps.tunnel.isUp())
        co_await m_deps.tunnel.switchOn();
    if (!self || !m_store)
        co_return;
    m_store->notifyListeners();
    m_deps.followers.tunnelStateChanged();
}

// Gives late nodes time after the last test. Only rounds with nothing pending count, from
// kTailRounds down to 0, so kTailRounds + 1 quiet rounds pass before it gives up.
QCoro::Task<> RegionTestRun::tail()
{
    QPointer<RegionTestRun> self(this);
    int counter = kTailRounds;
    while (self && m_ticker.isActive() && counter >= 0) {
        if (m_pending == 0)
            --counter;
        co_await QCoro::sleepFor(kTick);
    }
}

// --- Entry points ---

QCoro::Task<> testRegion(NodesStore &store, QString type, QString region, QList<Node> nodes,
                         QPointer<QWidget> context, bool silent)
{
    QPointer<RegionTestRun> run = new RegionTestRun(store, std::move(type), std::move(region), std::move(nodes),
                                                    std::move(context), silent);
    // The store owns the run and deletes it along with itself, which is why the pointer is checked
    // after the wait.
    run->setParent(&store);
    co_await run->execute();
    if (run)
        run->deleteLater();
}

void retestRegionSilently(NodesStore &store, const QString &type, const QString &region, const QList<Node> &nodes)
{
    // A silent run shows nothing, but runs only while the session's screen is up.
    const UserModel *users = store.userModel();
    if (!users || !users->rootView().isUp())
        return;
    const std::optional<NodeSelection> kept = store.selection();
    // An existing selection would end a silent run at its first pick, so it is taken away here and
    // kept aside.
    store.setNodeSelection(std::nullopt);
    auto run = [](QPointer<NodesStore> s, QString t, QString r, QList<Node> list,
                  std::optional<NodeSelection> previous) -> QCoro::Task<> {
        co_await testRegion(*s, t, r, list, nullptr, true);
        if (!s)
            co_return;
        // The old selection returns only if the run chose nothing and nobody else selected a node
        // meanwhile.
        if (!s->selection())
            s->setNodeSelection(previous);
        s->notifyListeners();
    };
    detach(run(&store, type, region, nodes, kept));
}

}  // namespace mirrow::app
