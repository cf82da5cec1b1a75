/*
 * Supplies the default hosts, pages and block texts, each replaceable by a deployment setting. The
 * list getters share listSetting, which turns a setting into clean entries, while the two block
 * texts are read directly as plain text.
 */
#include "built_in_hosts.h"

#include <QVariant>

#include "core/deployment_settings.h"

namespace mirrow::app {
namespace {

const QStringList kSeoHosts{
    QStringLiteral("https://seo-a.mirrowlink.net"),
    QStringLiteral("https://seo-b.mirrowlink.net"),
    QStringLiteral("https://seo-c.mirrowgate.org"),
};

const QStringList kBuiltInHosts{
    QStringLiteral("https://api.mirrowlink.net"),      QStringLiteral("https://api.mirrowgate.org"),
    QStringLiteral("https://hub.mirrowlink.net"),      QStringLiteral("https://hub.mirrowgate.org"),
    QStringLiteral("https://edge.mirrowport.com"),     QStringLiteral("https://relay.mirrowport.com"),
    QStringLiteral("https://api.mirrowlink.net:8443"), QStringLiteral("https://hub.mirrowgate.org:8443"),
    QStringLiteral("https://edge.mirrowport.com:8443"), QStringLiteral("tcp://wire.mirrowlink.net:637"),
};

const QStringList kBuiltInPages{
    QStringLiteral("https://gitlab.com/mirrow-status/hubs/-/raw/main/README.md"),
    QStringLiteral("https://codeberg.org/mirrow-status/hubs/raw/branch/main/index.md"),
    QStringLiteral("https://rentry.co/mirrow-hubs/raw"),
    QStringLiteral("https://notes.mirrowlink.net/public/hubs"),
    QStringLiteral("https://mastodon.social/@mirrowstatus"),
};

// A list setting: QSettings reads "a, b" as a list and "a|b" as one text.
QStringList listSetting(const QString &key, const QStringList &fallback)
{
    // Only an invalid value takes the fallback. A setting that is present but blank yields an
    // empty list, which switches that source off.
    const QVariant value = DeploymentSettings::value(key);
    if (!value.isValid())
        return fallback;
    // QVariant cannot turn a list of several entries into one string, so a list is taken as it is
    // and any other type becomes a single text.
    QStringList raw = value.metaType().id() == QMetaType::QStringList ? value.toStringList()
                                                                       : QStringList{value.toString()};
    // Splitting each part lets both separators mix: a list holding "a|b" and "c" gives a, b, c.
    // Blank pieces are dropped, duplicates are kept.
    QStringList items;
    for (const QString &part : raw)
        for (const QString &entry : part.split(QLatin1Char('|')))
            if (const QString item = entry.trimmed(); !item.isEmpty())
                items.append(item);
    return items;
}

}  // namespace

QStringList channelHosts(const QString &channel)
{
    // Without this check an empty channel would look up the bare key "hosts/channel_".
    if (channel.isEmpty())
        return {};
    return listSetting(QStringLiteral("hosts/channel_") + channel,
                       channel == QLatin1String("seo") ? kSeoHosts : QStringList());
}

QStringList builtInHosts() { return listSetting(QStringLiteral("hosts/built_in"), kBuiltInHosts); }

QStringList builtInPages() { return listSetting(QStringLiteral("hosts/built_in_pages"), kBuiltInPages); }

QString hostBlockOpening() { return DeploymentSettings::text(QStringLiteral("hosts/block_open"), QStringLiteral("TWlycm93SHVi")); }

QString hostBlockClosing()
{
    return DeploymentSettings::text(QStringLiteral("hosts/block_close"), QStringLiteral("TWlycm93RW5kcw"));
}

}  // namespace mirrow::app
