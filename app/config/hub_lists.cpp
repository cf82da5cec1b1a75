/*
 * Merges the host and page lists named in the remote configuration into those the host registry
 * has saved. The merge touches no shared state and returns nothing when it would add no entry. The
 * update step changes and persists a registry list only when the merge returns one, and handles
 * the two lists one after the other.
 */
#include "hub_lists.h"

#include <QSet>

#include "api/hosts/host_registry.h"
#include "core/config/remote_config.h"
#include "core/logs/caught.h"

namespace mirrow::app {

std::optional<QStringList> mergedHubList(const std::optional<QString> &configured, const QStringList &saved)
{
    if (!configured || configured->isEmpty())
        return std::nullopt;
    QStringList merged;
    QSet<QString> seen;
    auto add = [&](const QString &entry) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            merged.append(entry);
        }
    };
    for (const QString &part : configured->split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            add(part.trimmed());
    for (const QString &entry : saved)
        add(entry);
    const QSet<QString> savedSet(saved.cbegin(), saved.cend());
    // Compared as sets, so order alone doesn't count: saved [a, b] with "b|a" merges to [b, a] and
    // returns nothing, while "c|a" merges to [c, a, b] and is returned.
    if (seen == savedSet)
        return std::nullopt;
    return merged;
}

QCoro::Task<> updateHubLists()
{
    try {
        HostRegistry &hosts = HostRegistry::instance();
        const RemoteConfig &config = RemoteConfig::instance();
        if (auto merged = mergedHubList(config.value(QStringLiteral("hub_domains")), hosts.savedHosts())) {
            hosts.sortHostsByHealth(*merged);
            hosts.setSavedHosts(*merged);
            hosts.persistHostList();
        }
        if (auto merged = mergedHubList(config.value(QStringLiteral("hub_needles")), hosts.savedNeedlePages())) {
            hosts.setSavedNeedlePages(*merged);
            hosts.persistNeedleList();
        }
    } catch (...) {
        // The saved lists stay as they were; discovery works with them.
        logCaught(QStringLiteral("Updating the hub lists"));
    }
    co_return;
}

}  // namespace mirrow::app
