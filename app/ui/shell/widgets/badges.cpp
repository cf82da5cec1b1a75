/*
 * Builds the icon widgets for the plan and node badges through one helper, so they differ only in
 * glyph, size, colour and object name. The free and regular badges take the accent of the given
 * skin once, at creation; the VIP badge has a fixed orange.
 */
#include "badges.h"

#include "icon_view.h"
#include "ui/shell/skin/icon_font.h"

namespace mirrow::app {
namespace {
const QColor kVipOrange = QColor::fromRgba(0xFFF6814C);

IconView *badge(char32_t icon, int size, const QColor &colour, const char *name, QWidget *parent)
{
    auto *view = new IconView(icon, size, colour, parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}
}  // namespace

IconView *freeBadgeIcon(const Skin &skin, int size, QWidget *parent)
{
    return badge(icons::kFreeBadge, size, skin.accent(), "freeBadge", parent);
}

IconView *regularBadgeIcon(const Skin &skin, int size, QWidget *parent)
{
    return badge(icons::kRegularBadge, size, skin.accent(), "regularBadge", parent);
}

IconView *vipBadgeIcon(int size, QWidget *parent) { return badge(icons::kVipBadge, size, kVipOrange, "vipBadge", parent); }

}  // namespace mirrow::app
