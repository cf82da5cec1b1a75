#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace mirrow::app {

// The home screen's own icons by their Material code points, drawn from the system's Material icon font.
namespace homeicons {
inline constexpr char32_t kPower = 0xE4E3;         // connect picture fallback
inline constexpr char32_t kArrowForward = 0xE09B;  // region chooser's trailing arrow
inline constexpr char32_t kNodes = 0xE3AC;         // region chooser without a region
}  // namespace homeicons

// Paints a home icon centred in `box`; icons of the UI kit's table are drawn by the kit.
void paintHomeIcon(QPainter &painter, const QRectF &box, char32_t icon, int pixelSize, const QColor &colour,
                   bool mirrored = false);

}  // namespace mirrow::app
