// Texts whose shaped glyphs are kept between paints: each draws what QPainter::drawText draws for the same
// text, rectangle and flags, and a new text, font, direction or rectangle is drawn as such, not as the one kept.
// A paint engine that writes down each run of glyphs it is handed (its text and where) stands in for the
// screen, so the cases compare what is drawn without comparing pixels or depending on the machine's fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QTextItem>

#include "ui/messages/elided_text.h"
#include "ui/shell/widgets/shaped_text.h"

namespace mirrow::test {
namespace {

// Writes down every run of text drawn and every change of the clip, in order.
class GlyphRecordingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating any of them, which could turn text or
    // clips into other drawing calls before they get here.
    GlyphRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter becomes active only if this returns true; on false nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only clip changes are written down. A change of pen, brush or font leaves no record of
        // its own, so a difference in colour alone would go unnoticed by these cases.
        if (state.state() & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) {
            // A path clip is reduced to its bounding rectangle, so that it is recorded in the same
            // form as a region clip.
            const QRectF clip = (state.state() & DirtyClipPath) ? state.clipPath().boundingRect()
                                                                : QRectF(state.clipRegion().boundingRect());
            records.append(QStringLiteral("clip %1 %2,%3 %4x%5")
                               .arg(state.isClipEnabled())
                               .arg(clip.x())
                               .arg(clip.y())
                               .arg(clip.width())
                               .arg(clip.height()));
        }
    }
    // Pictures and shapes are dropped, which leaves only text and clips to compare.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        // The width is recorded with the position, so the same text shaped in another font can be
        // told apart even when it starts at the same point.
        records.append(QStringLiteral("\"%1\" at %2,%3 %4").arg(item.text()).arg(at.x()).arg(at.y()).arg(item.width()));
        texts.append(item.text());
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList records;
    QStringList texts;
};

// A 600 by 600 pixel surface with fixed metrics, so layout does not depend on the screen of the
// machine. The engine is mutable because paintEngine() is const but has to hand out a pointer that
// can be written through.
class GlyphRecordingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable GlyphRecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 600;
        case PdmWidthMM:
        case PdmHeightMM:
            // Agrees with the other metrics: 600 px at 96 dpi is 6.25 inches, about 159 mm.
            return 160;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as the ratio multiplied by its fixed scale, so returning the
            // bare scale means a ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

struct DrawnGlyphs {
    QStringList records;
    QStringList texts;
};

struct GlyphPaint {
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// Each call has its own device, so records never mix between paints. The painter lives in an inner
// block and has ended before the lists are copied out of the device, which is destroyed on return.
template <typename Draw>
DrawnGlyphs recordGlyphs(const GlyphPaint &paint, Draw &&draw)
{
    GlyphRecordingDevice device;
    {
        QPainter painter(&device);
        painter.setFont(paint.font);
        painter.setLayoutDirection(paint.direction);
        draw(painter);
    }
    return {device.engine.records, device.engine.texts};
}

// The reference side of the comparisons: QPainter's own drawText under the same font and
// direction.
DrawnGlyphs glyphsOfDrawText(const GlyphPaint &paint, const QRectF &rect, int flags, const QString &text)
{
    return recordGlyphs(paint, [&](QPainter &painter) { painter.drawText(rect, flags, text); });
}

// Sized in pixels, so the device's dpi has no part in it. The family is whatever the application
// uses, which is fine because both sides of a comparison share the font.
QFont shapedTestFont(int pixels, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

struct ShapedCase {
    const char *name;
    QString text;
    QRectF rect;
    int flags;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

TEST(ShapedText, DrawsWhatDrawTextDraws)
{
    const QString twoLines = QStringLiteral("Nodes in region 12 restart tonight\nconnections move for ten minutes");
    const ShapedCase cases[] = {
        {"one line", QStringLiteral("Maintenance window 7"), QRectF(10, 20, 300, 40), Qt::AlignLeft | Qt::AlignTop},
        {"two lines", twoLines, QRectF(0, 0, 400, 200), Qt::AlignLeft | Qt::AlignTop},
        {"right", QStringLiteral("-70"), QRectF(5, 5, 120, 30), Qt::AlignRight | Qt::AlignTop},
        {"right, two lines", twoLines, QRectF(5, 5, 500, 200), Qt::AlignRight | Qt::AlignTop},
        {"centred", QStringLiteral("Gift card"), QRectF(3, 7, 200, 40), Qt::AlignHCenter | Qt::AlignVCenter},
        {"bottom", QStringLiteral("Gift card"), QRectF(3, 7, 200, 80), Qt::AlignLeft | Qt::AlignBottom},
        {"right to left", QStringLiteral("Welcome back"), QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop,
         Qt::RightToLeft},
        {"absolute left, right to left", QStringLiteral("Welcome back"), QRectF(0, 0, 300, 40),
         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop, Qt::RightToLeft},
        {"no direction of its own", QStringLiteral("Welcome back"), QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop,
         Qt::LayoutDirectionAuto},
        {"no direction of its own, a right-to-left text", QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 12"),
         QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop, Qt::LayoutDirectionAuto},
        {"too narrow: clipped", QStringLiteral("A text far wider than its box"), QRectF(4, 4, 40, 40),
         Qt::AlignLeft | Qt::AlignTop},
        {"too low: the second line stops it", twoLines + QStringLiteral("\nthird"), QRectF(0, 0, 400, 20),
         Qt::AlignLeft | Qt::AlignTop},
        {"too low, not clipped", twoLines, QRectF(0, 0, 400, 10), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip},
        {"tabs and returns", QStringLiteral("a\tb\rc"), QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop},
        {"trailing spaces, right", QStringLiteral("points   "), QRectF(0, 0, 300, 40), Qt::AlignRight | Qt::AlignTop},
        {"empty", QString(), QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop},
    };
    // Three fonts by sixteen cases make 48 combinations, each recorded once as the reference and
    // twice through ShapedText.
    for (const QFont &font : {shapedTestFont(13), shapedTestFont(15, true), shapedTestFont(27)})
        for (const ShapedCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << font.pixelSize() << " px");
            const GlyphPaint paint{font, c.direction};
            // Made anew for each combination, so the first paint has nothing kept and the second
            // can only reuse what the first laid out.
            app::ShapedText shaped;
            const DrawnGlyphs expected = glyphsOfDrawText(paint, c.rect, c.flags, c.text);
            const DrawnGlyphs first = recordGlyphs(paint, [&](QPainter &painter) { shaped.draw(painter, c.rect, c.flags, c.text); });
            EXPECT_EQ(first.records, expected.records);
            // The second paint draws the kept glyphs, the same again.
            const DrawnGlyphs again = recordGlyphs(paint, [&](QPainter &painter) { shaped.draw(painter, c.rect, c.flags, c.text); });
            // Equal records alone would not show reuse: a ShapedText that shaped its text at every
            // paint would draw the same.
            EXPECT_FALSE(shaped.laidOutAgain());
            EXPECT_EQ(again.records, expected.records);
        }
}

// One kept text drawn over and over as its text, font, direction or rectangle changes: each paint shows what
// is asked for at that paint, not the text kept from the one before.
TEST(ShapedText, ANewTextFontDirectionOrRectangleIsDrawnAsSuch)
{
    struct Step {
        const char *name;
        QString text;
        QFont font;
        QRectF rect;
        Qt::LayoutDirection direction;
        bool laysOutAgain;
    };
    const QRectF narrow(0, 0, 160, 60);
    const QRectF wide(0, 0, 420, 60);
    // The order matters, as each expectation is relative to the step before. "A new width" expects
    // no new layout: the right edge moves from 160 to 420, so the kept glyphs only shift 260 px to
    // the right. The Hebrew text is laid out once when it first appears; the automatic direction
    // resolves to right-to-left for it, so the last step changes nothing.
    const Step steps[] = {
        {"first", QStringLiteral("Maintenance tonight"), shapedTestFont(15), narrow, Qt::LeftToRight, true},
        {"the same", QStringLiteral("Maintenance tonight"), shapedTestFont(15), narrow, Qt::LeftToRight, false},
        {"a new text", QStringLiteral("Welcome"), shapedTestFont(15), narrow, Qt::LeftToRight, true},
        {"a new size", QStringLiteral("Welcome"), shapedTestFont(22), narrow, Qt::LeftToRight, true},
        {"bold", QStringLiteral("Welcome"), shapedTestFont(22, true), narrow, Qt::LeftToRight, true},
        {"a new width", QStringLiteral("Welcome"), shapedTestFont(22, true), wide, Qt::LeftToRight, false},
        {"right to left", QStringLiteral("Welcome"), shapedTestFont(22, true), wide, Qt::RightToLeft, true},
        {"back to left to right", QStringLiteral("Welcome"), shapedTestFont(22, true), wide, Qt::LeftToRight, true},
        // An image's painter has no direction of its own: a left-to-right text keeps its layout.
        {"no direction of its own", QStringLiteral("Welcome"), shapedTestFont(22, true), wide, Qt::LayoutDirectionAuto,
         false},
        {"a right-to-left text", QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), shapedTestFont(22, true), wide,
         Qt::LayoutDirectionAuto, true},
        {"that text on a right-to-left painter", QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), shapedTestFont(22, true),
         wide, Qt::RightToLeft, false},
    };
    // Declared outside the loop, because the steps test what one object carries over from paint to
    // paint.
    app::ShapedText shaped;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const GlyphPaint paint{step.font, step.direction};
        // Right alignment ties the glyphs' position to the rectangle's width, so a stale width
        // shows up in the records. Without AlignAbsolute, Qt mirrors it to the left edge when the
        // direction is right-to-left.
        const int flags = Qt::AlignRight | Qt::AlignTop;
        const DrawnGlyphs drawn = recordGlyphs(paint, [&](QPainter &painter) { shaped.draw(painter, step.rect, flags, step.text); });
        EXPECT_EQ(shaped.laidOutAgain(), step.laysOutAgain);
        EXPECT_EQ(drawn.records, glyphsOfDrawText(paint, step.rect, flags, step.text).records);
        // Runs are joined because one text may reach the engine in several pieces. Checking
        // against the step's own text also fails if both recordings are empty.
        EXPECT_EQ(drawn.texts.join(QString()), step.text);
    }
}

// A card's text keeps its shaped lines between paints: a new width or font draws the lines of that width and
// font, as visibleLines gives them.
TEST(ElidedTextPaint, DrawsTheLinesOfItsCurrentWidthAndFont)
{
    const QString text = QStringLiteral("Nodes in region 12 restart tonight at 02:00; connections move to the "
                                        "nearest region for about ten minutes.");
    // One widget goes through all the looks, so lines kept from an earlier width or font would
    // show up in a later one.
    app::ElidedText shown(text, 2);
    struct Look {
        int width;
        int pixelSize;
    };
    // The second look repeats the first to paint from kept lines. The next three change the width
    // alone, the font alone and the width alone again; the last changes both.
    for (const Look look : {Look{360, 13}, Look{360, 13}, Look{150, 13}, Look{150, 20}, Look{600, 20}, Look{90, 11}}) {
        SCOPED_TRACE(testing::Message() << look.width << " px wide, " << look.pixelSize << " px");
        QFont font = shown.font();
        font.setPixelSize(look.pixelSize);
        shown.setFont(font);
        // Comes after setFont, since the height asked for this width has to be worked out with the
        // new font.
        shown.resize(look.width, shown.heightForWidth(look.width));
        GlyphRecordingDevice device;
        // Paints straight into the device without the widget being shown, so the engine holds the
        // texts as soon as the call returns.
        shown.render(&device);
        const QStringList lines = shown.visibleLines();
        // Guards lines.last() below, and keeps two empty strings from passing as a match.
        ASSERT_FALSE(lines.isEmpty());
        // Joined with no separator, as a line break is not drawn. Only the text is compared here,
        // not its position.
        EXPECT_EQ(device.engine.texts.join(QString()), lines.join(QString()));
        // Holds for the 150 and 90 px looks; whether the wider ones end in an ellipsis is not
        // checked.
        if (look.width < 200) {
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << "a narrow card ends its preview in an ellipsis";
        }
    }
}

}  // namespace
}  // namespace mirrow::test
