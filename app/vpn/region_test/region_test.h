#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "vpn/nodes/node.h"

class QWidget;

namespace mirrow::app {

class NodesStore;

// Chooses a node of a region for the user: checks that the plan may use the node type, switches the tunnel
// off, tests its nodes (a bounded number at a time, in list order), sorts the answers into four tiers (ISP
// match, reported delay) and every second selects a random node of the best tier that has one; then switches
// the tunnel on again when it was on. Interactive runs show a progress overlay with a cancel button and their
// dialogs through the store's region test presenter; silent runs show nothing. Completes when the run is
// over; the outcome is the store's selection.
QCoro::Task<> testRegion(NodesStore &store, QString type, QString region, QList<Node> nodes,
                         QPointer<QWidget> context, bool silent = false);

// A silent run that puts the old selection back when it chooses nothing.
void retestRegionSilently(NodesStore &store, const QString &type, const QString &region, const QList<Node> &nodes);

// Node types the plan gate knows; a run for any other type is refused.
bool isKnownNodeType(const QString &type);

}  // namespace mirrow::app
