// What the store does after a new list when the chosen node must be tested again.
#include "nodes_store.h"

namespace mirrow::app {

void NodesStore::retestRegion(const QString &, const QString &, const QList<Node> &) {}

QCoro::Task<> NodesStore::retestSelected(Node, QString, QString, QList<Node>) { co_return; }

}  // namespace mirrow::app
