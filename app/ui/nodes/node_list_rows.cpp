/*
 * Turns a snapshot of nodes, weights, names and selection into the row tree that the list shows.
 * Region keys are sorted by weight and grouped by country; masked names are numbered from that
 * order, and only then are rows made, since their titles look those names up. Everyone gets the
 * regions that have enabled nodes, and admins also get every region with its single nodes.
 * Diagnostic text is left out of the build and made per row when first asked for.
 */
#include "node_list_rows.h"
#include "core/values/html_check.h"

#include <QSet>
#include <algorithm>

namespace mirrow::app {
namespace {

// A missing status counts as not offline, and the comparison is case-sensitive.
bool isDisabled(const Node &node) { return node.disable || node.status.value_or(QString()) == QLatin1String("offline"); }

// `prefix` and the parts `separator` apart, written into one string: an admin's list makes one per node.
QString joinedAfter(QLatin1StringView prefix, const QStringList &parts, QLatin1StringView separator)
{
    // The exact length is reserved up front so that the appends need no regrowth. For "isp: " with
    // parts "a" and "b" and separator ", " it is 5 + 1 * 2 + 2 = 9. The floor of 0 keeps an empty
    // list from subtracting a separator.
    qsizetype size = prefix.size() + std::max<qsizetype>(0, parts.size() - 1) * separator.size();
    for (const QString &part : parts)
        size += part.size();
    QString text;
    text.reserve(size);
    text += prefix;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

bool sameId(const std::optional<Node> &selected, const Node &node)
{
    return selected && selected->id.value_or(QString()) == node.id.value_or(QString());
}

// Keeps a reference to the input, so the input must outlive the builder. `build` fills `m_masked`
// before it makes the first row, because the title helpers read it.
class RowBuilder {
public:
    explicit RowBuilder(const NodeListInput &input) : m_in(input) {}

    NodeListBuild build()
    {
        // Regions with only disabled nodes matter to admins alone. The check against the enabled
        // keys keeps a region found in both maps from being listed twice.
        QStringList keys = m_in.enabled.keys();
        if (m_in.admin)
            for (const QString &region : m_in.disabled.keys())
                if (!m_in.enabled.contains(region))
                    keys.append(region);
        const QList<CountryRegions> countries = groupRegionsByCountry(sortRegionsByWeight(keys, m_in.weights));
        NodeListBuild result;
        // Numbered over all countries, including those skipped below for want of enabled nodes. A
        // country thus has the same number above and below the divider, and the numbers in the
        // upper part may have gaps.
        if (m_in.masking)
            result.maskedNames = maskedRegionNames(countries);
        m_masked = result.maskedNames;

        for (const CountryRegions &country : countries) {
            QStringList withNodes;
            for (const QString &region : country.regions)
                if (!enabledOf(region).isEmpty())
                    withNodes.append(region);
            if (withNodes.isEmpty())
                continue;
            // Decided by all the country's regions, not by those with nodes: a country with two
            // regions of which one has enabled nodes is still a group, holding a single child.
            if (country.regions.size() == 1)
                result.rows.append(regionRow(country.country, country.regions.first()));
            else
                result.rows.append(countryGroup(country, withNodes));
        }
        // The admin part walks all countries again, so those without an enabled node, skipped
        // above, appear here.
        if (m_in.admin) {
            NodeListRow divider;
            divider.kind = NodeRowKind::Divider;
            result.rows.append(divider);
            for (const CountryRegions &country : countries)
                result.rows.append(adminGroup(country));
        }
        return result;
    }

private:
    QList<Node> enabledOf(const QString &region) const { return m_in.enabled.value(region); }
    QList<Node> disabledOf(const QString &region) const { return m_in.disabled.value(region); }

    // The selection may belong to another node type, hence the type check; without it this tab
    // would open a group for a choice made elsewhere.
    bool selectionIn(const QString &country) const
    {
        return m_in.selection && m_in.selection->type == m_in.type &&
               regionCountryKey(m_in.selection->region) == country;
    }
    bool selectionAt(const QString &region) const
    {
        return m_in.selection && m_in.selection->type == m_in.type && m_in.selection->region == region;
    }

    // Gives an empty string both when no callback is set and when the key has no translation;
    // callers take empty as "try the next source".
    QString translated(const QString &key) const
    {
        const std::optional<QString> text = m_in.translation ? m_in.translation(key) : std::nullopt;
        return text.value_or(QString());
    }
    // Without a title callback the bare masked name, such as "1 - 2", is the title.
    QString masked(const QString &key) const
    {
        const QString index = m_masked.value(key);
        return m_in.maskedTitle ? m_in.maskedTitle(index) : index;
    }
    // The service's name of the region or its country, else a translation of either, else the key.
    QString regionDisplayName(const QString &region) const
    {
        // For "us_west" the order is the service's name of "us_west", its name of "us", then the
        // translations of the two keys in the same order, and last the key itself.
        const QString country = regionCountryKey(region);
        for (const QString &key : {region, country})
            if (const auto name = m_in.regionNames.constFind(key); name != m_in.regionNames.constEnd())
                return withoutDirectionOverrides(*name);
        for (const QString &key : {region, country})
            if (const QString text = translated(key); !text.isEmpty())
                return text;
        return withoutDirectionOverrides(region);
    }
    // Masking comes first, so no real name is looked up while it is on. Otherwise the service's
    // name wins over the translation, and the key is the last resort.
    QString countryTitle(const QString &country) const
    {
        if (m_in.masking)
            return masked(country);
        if (const auto name = m_in.regionNames.constFind(country); name != m_in.regionNames.constEnd())
            return withoutDirectionOverrides(*name);
        const QString text = translated(country);
        return text.isEmpty() ? country : text;
    }

    NodeListRow regionRow(const QString &country, const QString &region) const
    {
        NodeListRow row;
        row.kind = NodeRowKind::Region;
        row.country = country;
        row.region = region;
        row.nodes = enabledOf(region);
        // The region's own key is used here, whereas group rows ask for the flag by the country
        // key.
        row.flagRegion = region;
        row.title = m_in.masking ? masked(region) : regionDisplayName(region);
        row.selected = selectionAt(region);
        return row;
    }

    NodeListRow nodeRow(const QString &country, const QString &region, const Node &node) const
    {
        NodeListRow row;
        row.kind = NodeRowKind::Node;
        row.country = country;
        row.region = region;
        row.nodes = {node};
        row.flagRegion = region;
        row.title = m_in.masking ? masked(region) : nodeRowTitle(node);
        // `selectionAt` must stand first: it proves that a selection exists before it is
        // dereferenced. It also limits the match to this type and region, so an equal id elsewhere
        // does not mark the row.
        row.selected = selectionAt(region) && sameId(m_in.selection->selected, node);
        // Worked out from the node itself, not from which map it came from, so an enabled entry
        // whose status is "offline" is marked too.
        row.disabledNode = isDisabled(node);
        return row;
    }

    // `withNodes` is the subset of the country's regions that have enabled nodes, so no child row
    // is left with nothing to test. The group starts open when the selection lies in this country.
    NodeListRow countryGroup(const CountryRegions &country, const QStringList &withNodes) const
    {
        NodeListRow group;
        group.kind = NodeRowKind::CountryGroup;
        group.country = country.country;
        group.flagRegion = country.country;
        group.title = countryTitle(country.country);
        group.expanded = selectionIn(country.country);
        for (const QString &region : withNodes)
            group.children.append(regionRow(country.country, region));
        return group;
    }

    // Enabled nodes come first, then disabled ones, each in the order the store gave them.
    QList<NodeListRow> nodeRowsOf(const QString &country, const QString &region) const
    {
        // Walked as constants: a shared copy walked otherwise would copy every node first.
        const QList<Node> enabled = enabledOf(region);
        const QList<Node> disabled = disabledOf(region);
        QList<NodeListRow> rows;
        rows.reserve(enabled.size() + disabled.size());
        for (const Node &node : enabled)
            rows.append(nodeRow(country, region, node));
        for (const Node &node : disabled)
            rows.append(nodeRow(country, region, node));
        return rows;
    }

    NodeListRow adminGroup(const CountryRegions &country) const
    {
        NodeListRow group;
        group.kind = NodeRowKind::AdminGroup;
        group.country = country.country;
        group.flagRegion = country.country;
        group.expanded = selectionIn(country.country);
        // A country with one region skips the middle level: its nodes hang directly under the
        // group, which takes the region's key and name. With more regions the tree is country,
        // region, node.
        if (country.regions.size() == 1) {
            const QString &region = country.regions.first();
            group.region = region;
            group.title = regionDisplayName(region);
            group.children = nodeRowsOf(country.country, region);
            return group;
        }
        group.title = countryTitle(country.country);
        for (const QString &region : country.regions) {
            NodeListRow nested;
            nested.kind = NodeRowKind::AdminGroup;
            nested.country = country.country;
            nested.region = region;
            nested.flagRegion = country.country;
            nested.title = regionDisplayName(region);
            // The region holding the selection opens along with its country, so the chosen node's
            // row can be seen without a tap.
            nested.expanded = group.expanded && selectionAt(region);
            nested.children = nodeRowsOf(country.country, region);
            group.children.append(std::move(nested));
        }
        return group;
    }

    const NodeListInput &m_in;
    QHash<QString, QString> m_masked;
};

}  // namespace

// Sorts its own copy and returns it. With weights a = 2 and b = 1, the regions C, a, b come out as
// b, a, C.
QStringList sortRegionsByWeight(QStringList regions, const QHash<QString, int> &weights)
{
    // A strict weak order: weighted before weightless, then by weight, then by lower-case key, then by key so
    // that two keys differing only in case keep one order too.
    std::sort(regions.begin(), regions.end(), [&](const QString &a, const QString &b) {
        const auto wa = weights.constFind(a);
        const auto wb = weights.constFind(b);
        const bool hasA = wa != weights.constEnd();
        const bool hasB = wb != weights.constEnd();
        if (hasA != hasB)
            return hasA;
        if (hasA && *wa != *wb)
            return *wa < *wb;
        const int byLower = a.toLower().compare(b.toLower());
        if (byLower != 0)
            return byLower < 0;
        return a < b;
    });
    return regions;
}

// "US_west" gives "us"; a key without "_" is its own country, in lower case.
QString regionCountryKey(const QString &region) { return region.section(QLatin1Char('_'), 0, 0).toLower(); }

// One pass, with a hash from country to its position in the result. For us_a, de, us_b it gives us
// with us_a and us_b, then de with de.
QList<CountryRegions> groupRegionsByCountry(const QStringList &sortedRegions)
{
    QList<CountryRegions> countries;
    QHash<QString, qsizetype> position;
    for (const QString &region : sortedRegions) {
        const QString country = regionCountryKey(region);
        auto found = position.constFind(country);
        if (found == position.constEnd()) {
            // Positions are stored rather than pointers, since appending a country may move the
            // list's elements.
            found = position.insert(country, countries.size());
            countries.append({country, {}});
        }
        countries[*found].regions.append(region);
    }
    return countries;
}

// For us with regions us and us_west, then de with de_x: us is "1", us_west "1 - 2", de "2" and
// de_x "2 - 1". A region equal to its country key keeps the country's number but still uses up its
// position, which is why us_west is 2.
QHash<QString, QString> maskedRegionNames(const QList<CountryRegions> &countries)
{
    QHash<QString, QString> names;
    int number = 0;
    for (const CountryRegions &country : countries) {
        const QString index = QString::number(++number);
        names.insert(country.country, index);
        for (qsizetype i = 0; i < country.regions.size(); ++i)
            if (country.regions[i] != country.country)
                names.insert(country.regions[i], QStringLiteral("%1 - %2").arg(index).arg(i + 1));
    }
    return names;
}

// The lines are kept after the first call, so a later change to `nodes` would not show in them.
// This const method writes the cache, so two threads must not make the first call on one row at
// once. The reference lives as long as the row.
const QList<NodeDetailLine> &NodeListRow::details() const
{
    if (!m_details)
        m_details = kind == NodeRowKind::Node && !nodes.isEmpty() ? nodeDetailLines(nodes.constFirst())
                                                                  : QList<NodeDetailLine>();
    return *m_details;
}

// An admin group for region us_west of us gives "2|us|us_west", and a country level above several
// regions gives "2|us|". The kind keeps a country's two groups, above and below the divider,
// apart. Country and region are filled in by one call, so a percent sign in the first is not taken
// for a marker.
QString NodeListRow::groupKey() const
{
    return QStringLiteral("%1|%2|%3").arg(int(kind)).arg(country, region);
}

NodeListBuild buildNodeListRows(const NodeListInput &input) { return RowBuilder(input).build(); }

// An empty name or id counts as missing, so a node with an empty name, id "n7" and provider "X" is
// titled "n7 (X)".
QString nodeRowTitle(const Node &node)
{
    QString title = node.name.value_or(QString());
    if (title.isEmpty())
        title = node.id.value_or(QString());
    if (title.isEmpty())
        title = node.ip.value_or(QString());
    if (node.provider && !node.provider->isEmpty())
        title += QStringLiteral(" (%1)").arg(*node.provider);
    return title;
}

// Each line appears only when the node has the data for it, and their number sets the row's height
// in the delegate. Only the "Disabled" line is an alert; a test error is drawn in the quiet
// colour.
QList<NodeDetailLine> nodeDetailLines(const Node &node)
{
    QList<NodeDetailLine> lines;
    if (isDisabled(node))
        lines.append({QStringLiteral("Disabled"), true});
    if (node.isp && !node.isp->isEmpty())
        lines.append({joinedAfter(QLatin1StringView("isp: "), *node.isp, QLatin1StringView(", "))});
    QStringList versions;
    if (node.tlsMode && !node.tlsMode->isEmpty())
        versions.append(QStringLiteral("tls: ") + *node.tlsMode);
    if (node.version)
        versions.append(QStringLiteral("ver: ") + *node.version);
    if (!versions.isEmpty())
        lines.append({versions.join(QStringLiteral("  "))});
    // A single core version gives no line; the list is shown only from two entries on.
    if (node.coreVersions && node.coreVersions->size() > 1) {
        QStringList hops;
        for (auto it = node.coreVersions->cbegin(); it != node.coreVersions->cend(); ++it)
            hops.append(it.key() + QLatin1Char(' ') + it.value());
        lines.append({joinedAfter(QLatin1StringView("hops: "), hops, QLatin1StringView(", "))});
    }
    // Delay and mismatch are shown only along with a total. A missing delay reads as 0, while a
    // missing penalty leaves its part out, as in "total: 120ms  delay: 0ms".
    if (node.latencyMs) {
        QString timing = QStringLiteral("total: %1ms  delay: %2ms").arg(*node.latencyMs).arg(node.serverDelayMs.value_or(0));
        if (node.ispPenaltyMs)
            timing += QStringLiteral("  mismatch: +%1ms").arg(*node.ispPenaltyMs);
        lines.append({timing});
    }
    if (node.testError && !node.testError->isEmpty())
        lines.append({*node.testError});
    return lines;
}

}  // namespace mirrow::app
