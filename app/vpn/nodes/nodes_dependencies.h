#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "node.h"

namespace mirrow::app {

class RegionTestPresenter;

// How the node store and the node and region tests move the tunnel.
class NodeTunnel {
public:
    virtual ~NodeTunnel() = default;
    virtual bool isUp() const = 0;
    // `notify` false keeps the controller's listeners (the home screen) quiet.
    virtual QCoro::Task<> switchOff(bool notify) = 0;
    // On with the selected node.
    virtual QCoro::Task<> switchOn() = 0;
};

// What the host is told of the chosen node.
class NodeHandOver {
public:
    virtual ~NodeHandOver() = default;
    // Sends the selected node to the host; with an explicit node, that node instead (a node test's retry).
    virtual QCoro::Task<> pushNode(std::optional<Node> explicitNode) = 0;
};

// Who hears of a tunnel moved under them by a region test.
class TunnelFollowers {
public:
    virtual ~TunnelFollowers() = default;
    // The controller's listeners (the home screen): the tunnel's state changed.
    virtual void tunnelStateChanged() = 0;
    // The tray: its menu names the node that changed under a running tunnel.
    virtual void trayMenuStale() = 0;
};

// The picture of a node that names an alias rather than a region, as an asset template.
inline constexpr const char *kAliasFlagTemplate = "assets/images/alias/{{source}}/flag.png";

// Whether a region's flag can be drawn; a new region's flag is loaded as the list first names it.
class RegionFlags {
public:
    virtual ~RegionFlags() = default;
    // Loads the region's flag image; false when it cannot.
    virtual QCoro::Task<bool> preload(QString region) = 0;
    // The picture a node shows that names an alias rather than a region.
    virtual QCoro::Task<QString> aliasFlag() = 0;
};

// The flags among the app's own resources, for a context that draws none of its own.
RegionFlags &resourceRegionFlags();

// Everything the node store (and the node and region tests it runs) takes from outside it; built in
// app/startup/ alone. The references outlive the store.
struct NodesDependencies {
    NodeTunnel &tunnel;
    NodeHandOver &handOver;
    TunnelFollowers &followers;
    // How the store's interactive region tests show themselves (progress, refusal, no server).
    RegionTestPresenter &regionTests;
    RegionFlags &flags;
};

}  // namespace mirrow::app
