#pragma once

#include "ui/shell/skin/skin.h"

namespace mirrow::app {

class IconView;

// The drawn badges of plan and node tiers, shown where the themed badge picture is missing.
IconView *freeBadgeIcon(const Skin &skin, int size = 28, QWidget *parent = nullptr);
IconView *regularBadgeIcon(const Skin &skin, int size = 20, QWidget *parent = nullptr);
IconView *vipBadgeIcon(int size = 20, QWidget *parent = nullptr);

}  // namespace mirrow::app
