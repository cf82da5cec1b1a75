#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {

// The regions of one country, in list order.
struct CountryRegions {
    QString country;
    QStringList regions;
};

// Regions by their weight, lightest first; regions without a weight after every weighted one. Equal weights,
// and two regions without one, go by their lower-case keys.
QStringList sortRegionsByWeight(QStringList regions, const QHash<QString, int> &weights);
// The country key of a region: the part before the first "_", in lower case.
QString regionCountryKey(const QString &region);
// Countries in the order their first region appears, each with its regions in that order.
QList<CountryRegions> groupRegionsByCountry(const QStringList &sortedRegions);
// The masked names: each country its number from 1, each of its regions other than the country key itself
// "<number> - <position in the country>".
QHash<QString, QString> maskedRegionNames(const QList<CountryRegions> &countries);

enum class NodeRowKind { Region, CountryGroup, AdminGroup, Divider, Node };

// One line under a node row's title; `alert` lines are drawn in red.
struct NodeDetailLine {
    QString text;
    bool alert = false;
};

// One row of the node list, with the rows it holds when it is a group.
struct NodeListRow {
    NodeRowKind kind = NodeRowKind::Region;
    QString country;
    QString region;
    // The nodes a tap tests: a region row's enabled nodes, a node row's own node.
    QList<Node> nodes;
    QString title;
    // The region key whose flag leads the row.
    QString flagRegion;
    bool selected = false;
    bool expanded = false;
    // Node rows: the node is disabled (flag or status "offline").
    bool disabledNode = false;
    QList<NodeListRow> children;
    // Node rows: the lines under the title, made the first time they are asked: an admin's tab holds a row for
    // each of its nodes, but lays out and draws only those of the groups opened.
    const QList<NodeDetailLine> &details() const;

    bool isGroup() const { return kind == NodeRowKind::CountryGroup || kind == NodeRowKind::AdminGroup; }
    // A key that stays the same across rebuilds: the group's kind, country and region.
    QString groupKey() const;

private:
    mutable std::optional<QList<NodeDetailLine>> m_details;
};

// What a node list is built from.
struct NodeListInput {
    QString type;
    bool admin = false;
    bool masking = false;
    RegionNodes enabled;
    RegionNodes disabled;
    QHash<QString, int> weights;
    std::optional<NodeSelection> selection;
    // The service's display names of regions and countries in the current language.
    QHash<QString, QString> regionNames;
    // The translation of a key; none when the language has none.
    std::function<std::optional<QString>(const QString &key)> translation;
    // The title of a masked region or country from its masked name.
    std::function<QString(const QString &index)> maskedTitle;
};

struct NodeListBuild {
    QList<NodeListRow> rows;
    // The masked names of this type; empty without masking.
    QHash<QString, QString> maskedNames;
};

// The rows of the list: regions and country groups for everyone, then (for admins) a divider and one admin
// group per country with every node.
NodeListBuild buildNodeListRows(const NodeListInput &input);

// The title of a node row without masking: name, else id, else address, and " (<provider>)".
QString nodeRowTitle(const Node &node);
// The diagnostics under an admin's node row.
QList<NodeDetailLine> nodeDetailLines(const Node &node);

}  // namespace mirrow::app
