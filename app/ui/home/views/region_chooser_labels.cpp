/*
 * Turns a node type into its tier's label key and badge template, and a region into the name shown
 * for it. Both tier functions go through one lookup, so label and badge come from the same row.
 * Nothing here keeps state; the names come from the sources the caller passes in.
 */
#include "region_chooser_labels.h"

#include "core/values/html_check.h"

namespace mirrow::app {
namespace {

struct TierRow {
    const char *type;
    const char *labelKey;
    const char *badge;
};

// The service's "regular" tier is sold as VIP and its "vip" tier as super VIP; every other type is free.
constexpr TierRow kTierTable[] = {
    {"vip", "node_svip", "assets/images/themes/{{theme}}/vip_badge.png"},
    {"regular", "node_vip", "assets/images/themes/{{theme}}/regular_badge.png"},
};
constexpr TierRow kFreeTier = {"", "node_free", "assets/images/themes/{{theme}}/free_badge.png"};

const TierRow &tierOf(const QString &type)
{
    for (const TierRow &row : kTierTable)
        if (type == QLatin1String(row.type))
            return row;
    return kFreeTier;
}

}  // namespace

QString tierLabelKey(const QString &type) { return QString::fromLatin1(tierOf(type).labelKey); }

QString tierBadgeTemplate(const QString &type) { return QString::fromLatin1(tierOf(type).badge); }

QString regionDisplayName(const QString &region, const QString &code, const RegionNameSources &sources)
{
    // The order matters within each source, but a store name for the code still wins over a
    // translation of the region.
    const QStringList candidates{region, code};
    for (const QString &candidate : candidates)
        if (!candidate.isEmpty() && sources.storeNames.contains(candidate))
            return withoutDirectionOverrides(sources.storeNames.value(candidate));
    // Both functions must be set, since calling an empty std::function throws.
    if (sources.hasTranslation && sources.translation)
        for (const QString &candidate : candidates)
            if (!candidate.isEmpty() && sources.hasTranslation(candidate))
                return sources.translation(candidate);
    return withoutDirectionOverrides(region);
}

}  // namespace mirrow::app
