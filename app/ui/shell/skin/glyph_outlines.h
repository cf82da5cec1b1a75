#pragma once

#include <QPainterPath>
#include <QStringView>
#include <optional>
#include <span>

class QColor;
class QPainter;
class QRectF;

namespace mirrow::app {

// Outlines of the few glyphs the splash draws, so that its first frame needs no font system: reading the
// system's font configuration and its font list, loading a font file and shaping text cost more than the
// rest of that frame. The tables in glyph_outline_data.inc come from tools/glyph-outlines: after a change
// of these glyphs or their fonts, `ninja update-glyph-outlines` writes them again.
//
// Units are thousandths of an em; x runs right from a glyph's origin, y down from its baseline.
struct GlyphOutline {
    char32_t code;
    int advance;
    const char *path;  // M x y, L x y, C x1 y1 x2 y2 x y
};

struct OutlineFace {
    int ascent;
    int descent;
    std::span<const GlyphOutline> glyphs;
};

// The numerals and percent sign of the splash's progress (DejaVu Sans Bold, the text face on a system
// without the product's own typeface).
const OutlineFace &splashNumeralsFace();
// The app bar's back, host-warning and host-test glyphs of the Material Icons font.
const OutlineFace &appBarIconsFace();

// `text` set in `face` at `pixelSize`, its baseline at y = 0 and starting at x = 0, with its advance; none
// when a character of the text has no outline.
std::optional<QPainterPath> outlineText(const OutlineFace &face, QStringView text, qreal pixelSize,
                                        qreal *advance = nullptr);
// Paints `text` centred in `box` the way QPainter::drawText with Qt::AlignCenter places one line; false, with
// nothing painted, when a character has no outline.
bool paintOutlinedText(QPainter &painter, const QRectF &box, const OutlineFace &face, QStringView text,
                       qreal pixelSize, const QColor &colour);

}  // namespace mirrow::app
