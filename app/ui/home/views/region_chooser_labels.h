#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace mirrow::app {

// The translation key of a node type's tier label: "vip" shows "node_svip", "regular" shows "node_vip",
// every other type "node_free".
QString tierLabelKey(const QString &type);
// The themed badge picture template of a node type ("regular", "vip", else the free badge).
QString tierBadgeTemplate(const QString &type);

// The name shown for a region: the first of the region and its country code that the store's names of the
// current language hold, else the first that the app's translations hold, else the region itself.
struct RegionNameSources {
    // region -> display name, current language
    QHash<QString, QString> storeNames;
    // Whether the app's translation tables hold a key.
    std::function<bool(const QString &key)> hasTranslation;
    std::function<QString(const QString &key)> translation;
};
QString regionDisplayName(const QString &region, const QString &code, const RegionNameSources &sources);

}  // namespace mirrow::app
