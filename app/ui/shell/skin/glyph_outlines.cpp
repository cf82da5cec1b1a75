/*
 * Draws short texts from built-in glyph outlines instead of an installed font. outlineText() looks
 * up each character in a face, parses its path text once, and joins the shapes into one scaled
 * path; paintOutlinedText() centres that path in a box and fills it.
 */
#include "glyph_outlines.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <cstdlib>

namespace mirrow::app {
namespace {

#include "glyph_outline_data.inc"

// Outlines and advances are in these units: at 50 px the scale is 0.05, so an advance of 600
// becomes 30 px.
constexpr qreal kUnitsPerEm = 1000;

// Reads the next number of a path text; the text is the program's own table, so a malformed one is a
// build mistake and ends the path where it went wrong.
bool readNumber(const char *&at, qreal &out)
{
    char *end = nullptr;
    const long value = std::strtol(at, &end, 10);
    if (end == at)
        return false;
    out = qreal(value);
    at = end;
    return true;
}

// Each segment needs its own letter directly after the previous number, as in "M0 0L10 0"; a space
// before a letter ends the path there. Numbers are whole, and C takes three points where M and L
// take one.
QPainterPath parsePath(const char *text)
{
    QPainterPath path;
    const char *at = text;
    while (*at) {
        const char command = *at++;
        const int points = command == 'C' ? 3 : 1;
        QPointF p[3];
        for (int i = 0; i < points; ++i) {
            qreal x = 0;
            qreal y = 0;
            if (!readNumber(at, x) || !readNumber(at, y))
                return path;
            p[i] = {x, y};
        }
        if (command == 'M')
            path.moveTo(p[0]);
        else if (command == 'L')
            path.lineTo(p[0]);
        else if (command == 'C')
            path.cubicTo(p[0], p[1], p[2]);
        else
            return path;
    }
    return path;
}

const GlyphOutline *find(const OutlineFace &face, char32_t code)
{
    for (const GlyphOutline &glyph : face.glyphs)
        if (glyph.code == code)
            return &glyph;
    return nullptr;
}

// Parsed once per glyph: the paths are shared by every size they are drawn at.
const QPainterPath &parsed(const GlyphOutline &glyph)
{
    static QMutex mutex;
    // Keyed by the glyph's address, so a face's glyphs must stay in place for the whole run.
    static QHash<const GlyphOutline *, QPainterPath> paths;
    QMutexLocker lock(&mutex);
    auto found = paths.find(&glyph);
    if (found == paths.end())
        found = paths.insert(&glyph, parsePath(glyph.path));
    return *found;
}

}  // namespace

const OutlineFace &splashNumeralsFace() { return kSplashNumerals; }

const OutlineFace &appBarIconsFace() { return kAppBarIcons; }

std::optional<QPainterPath> outlineText(const OutlineFace &face, QStringView text, qreal pixelSize, qreal *advance)
{
    QPainterPath out;
    qreal x = 0;
    for (const char32_t code : text.toUcs4()) {
        const GlyphOutline *glyph = find(face, code);
        // One character without an outline rejects the whole text, and `advance` is then left
        // unwritten.
        if (!glyph)
            return std::nullopt;
        out.addPath(parsed(*glyph).translated(x, 0));
        x += glyph->advance;
    }
    const qreal scale = pixelSize / kUnitsPerEm;
    if (advance)
        *advance = x * scale;
    return QTransform::fromScale(scale, scale).map(out);
}

bool paintOutlinedText(QPainter &painter, const QRectF &box, const OutlineFace &face, QStringView text,
                       qreal pixelSize, const QColor &colour)
{
    qreal advance = 0;
    const std::optional<QPainterPath> path = outlineText(face, text, pixelSize, &advance);
    if (!path)
        return false;
    const qreal scale = pixelSize / kUnitsPerEm;
    const qreal height = (face.ascent + face.descent) * scale;
    // The origin is the left end of the baseline, with y running down. In a 100 px high box,
    // ascent 800 and descent 200 at 50 px give a height of 50 and a baseline at 25 + 40 = 65.
    const QPointF origin(box.left() + (box.width() - advance) / 2, box.top() + (box.height() - height) / 2 + face.ascent * scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path->translated(origin), colour);
    painter.restore();
    return true;
}

}  // namespace mirrow::app
