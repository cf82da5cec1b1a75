/*
 * Draws a home icon as a Material Icons glyph when the table lists it, else through `paintIcon`.
 */
#include "home_icons.h"

#include <QPainter>

#include "ui/shell/skin/icon_font.h"

namespace mirrow::app {
namespace {

struct HomeIconRow {
    char32_t icon;
    char32_t fontCode;  // in the Material Icons font
};

constexpr HomeIconRow kHomeIconTable[] = {
    {homeicons::kPower, 0xE8AC},         // power_settings_new
    {homeicons::kArrowForward, 0xE5E1},  // arrow_forward_ios
    {homeicons::kNodes, 0xE894},         // language
};

}  // namespace

void paintHomeIcon(QPainter &painter, const QRectF &box, char32_t icon, int pixelSize, const QColor &colour,
                   bool mirrored)
{
    char32_t fontCode = 0;
    for (const HomeIconRow &row : kHomeIconTable)
        if (row.icon == icon)
            fontCode = row.fontCode;
    painter.save();
    if (mirrored) {
        // Flips around the box's centre: with the centre at x 50, x 60 lands on 40 and the box
        // stays in place.
        painter.translate(box.center());
        painter.scale(-1, 1);
        painter.translate(-box.center());
    }
    // Zero marks an icon without a row, so no row may use it as its code.
    if (fontCode == 0) {
        paintIcon(painter, box, icon, pixelSize, colour);
    } else {
        paintGlyph(painter, box, {IconFontFamily::MaterialIcons, fontCode}, pixelSize, colour);
    }
    painter.restore();
}

}  // namespace mirrow::app
