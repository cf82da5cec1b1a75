#include "account_badge.h"

#include <QSize>

#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/badges.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

struct BadgeKind {
    const char *type;
    const char *pathTemplate;
    QWidget *(*fallback)(const Skin &, int size);
};
// The themed badge of each user type with a badge of its own, with the drawn badge for a missing picture;
// every other type wears the free badge (the last row).
const BadgeKind kBadges[] = {
    {"vip", "assets/images/themes/{{theme}}/vip_badge.png", [](const Skin &, int size) -> QWidget * { return vipBadgeIcon(size); }},
    {"regular", "assets/images/themes/{{theme}}/regular_badge.png",
     [](const Skin &skin, int size) -> QWidget * { return regularBadgeIcon(skin, size); }},
    {"free", "assets/images/themes/{{theme}}/free_badge.png",
     [](const Skin &skin, int size) -> QWidget * { return freeBadgeIcon(skin, size); }},
};

const BadgeKind &badgeKindOf(const QString &userType)
{
    for (const BadgeKind &badge : kBadges)
        if (userType == QLatin1String(badge.type))
            return badge;
    return kBadges[std::size(kBadges) - 1];
}

}  // namespace

QString badgeTypeOf(const QString &userType) { return QString::fromLatin1(badgeKindOf(userType).type); }

QWidget *accountBadge(const QString &userType, int size, QHash<QString, std::optional<QString>> &paths, QWidget *parent)
{
    const BadgeKind &kind = badgeKindOf(userType);
    const QString type = QString::fromLatin1(kind.type);
    if (!paths.contains(type))
        paths.insert(type, resolveAssetNow(QString::fromLatin1(kind.pathTemplate)));
    return assetImageOrFallback(paths.value(type), {}, QSize(size, size), kind.fallback(Skin::current(), size), parent);
}

}  // namespace mirrow::app
