#pragma once
// What a user does with the whole program, for the whole-stack test and the soak run: switching the tunnel
// as the connect button does, and opening a page over the first screen and going back.
#include <QTimer>
#include <QWidget>
#include <optional>

#include "api/api_client.h"
#include "core/router/router.h"
#include "core/service_locator.h"
#include "support/run_task.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::e2e {

// The session, the chosen node (the fake's, on loopback) and the routing pushed together, then "on" and its
// polling; or "off" and its polling. True when the tunnel ended in the state asked for; `onCode`, when
// given, gets the code "on" answered with.
inline bool switchTunnel(app::VpnController &vpn, bool on, QString *onCode = nullptr)
{
    using namespace std::chrono_literals;
    if (!on) {
        test::runTask(vpn.turnOff(), 40s);
        test::spinUntil([&] { return !vpn.tunneled(); }, 20s);
        return !vpn.tunneled();
    }
    // The fake's node, on loopback, chosen in the running view tree's node store as a user's choice is. The app
    // checks its choice against each node list it fetches and drops one the list lacks, as this stand-in is
    // (switching the tunnel off): it is chosen once the start's own fetch has ended, or that fetch, late on a
    // busy machine, would drop it mid-test.
    app::Node chosen;
    chosen.ip = QStringLiteral("127.0.0.1");
    chosen.port = QStringLiteral("443");
    chosen.host = QStringLiteral("node-1.test");
    chosen.dnsProtocol = QStringLiteral("udp");
    if (app::NodesStore *nodes = app::NodesStore::active()) {
        const auto client = app::ServiceLocator::instance().get<app::ApiClient>();
        test::spinUntil(
            [&] {
                return nodes->selectionRestored().isSet() && !nodes->rawNodeList().isEmpty() &&
                       !client->marks().isInFlight(QStringLiteral("node_list"));
            },
            20s);
        nodes->setNodeSelection(app::NodeSelection{QStringLiteral("vip"), QStringLiteral("zz"), chosen});
    }
    auto token = vpn.pushToken();
    auto node = vpn.pushNode();
    auto routing = vpn.applyRouting();
    test::runTask(std::move(token), 40s);
    test::runTask(std::move(node), 40s);
    test::runTask(std::move(routing), 40s);
    const std::optional<QString> code = test::runTask(vpn.turnOn(), 40s);
    if (onCode)
        *onCode = code.value_or(QString());
    test::spinUntil([&] { return vpn.tunneled(); }, 20s);
    return vpn.tunneled();
}

// Pushes the page as a tap would, lets it paint, and goes back until the first screen shows again (a popup
// the page or the tunnel opened is closed on the way); a page that closes itself at once counts. Empty when
// it went so, else what went wrong.
inline QString visitPage(app::Router &router, const QString &name)
{
    using namespace std::chrono_literals;
    const QString below = router.currentFullPath();
    std::optional<AsyncResult<QVariant>> closed;
    QTimer::singleShot(0, &router, [&] { closed = router.pushNamed(name); });
    if (!test::spinUntil([&] { return router.currentFullPath() != below || (closed && closed->isDone()); }, 10s))
        return name + QStringLiteral(" did not open over ") + below;
    if (QWidget *page = router.currentPage())
        page->repaint();
    for (int back = 0; back < 5 && router.currentFullPath() != below; ++back) {
        QTimer::singleShot(0, &router, [&router] { router.pop(); });
        test::spinUntil([&] { return router.currentFullPath() == below; }, 2s);
    }
    if (router.currentFullPath() != below)
        return QStringLiteral("still on ") + router.currentFullPath() + QStringLiteral(" after ") + name;
    return {};
}

}  // namespace mirrow::e2e
