#pragma once

#include "icon_font.h"

namespace mirrow::app {

// The glyph of one of the menus' icons (the code points the menu configuration names); nothing (fontCode
// 0) for any other icon.
IconGlyph menuIconGlyph(char32_t icon);

}  // namespace mirrow::app
