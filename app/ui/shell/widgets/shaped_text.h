#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QRectF;

namespace mirrow::app {

// A plain text drawn as QPainter::drawText(rect, flags, text) draws it, its glyphs shaped once and kept:
// shaping is most of what drawing a text costs, and a list paints the same texts at every scroll step. The
// text is laid out again only when its text, the painter's font or its direction changes; a new rectangle
// only moves it. Lines are broken where the text has line feeds (no word wrap), as with drawText.
class ShapedText {
public:
    ShapedText();
    ~ShapedText();
    ShapedText(ShapedText &&) noexcept;
    ShapedText &operator=(ShapedText &&) noexcept;

    // Draws `text` in the painter's font and pen inside `rect`, aligned by `flags` (Qt::AlignmentFlag, and
    // Qt::TextDontClip) as drawText aligns and clips it.
    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);

    // Whether the last draw had to lay its text out again.
    bool laidOutAgain() const { return m_laidOutAgain; }

private:
    void layOut(const QString &text, const QFont &font, int dpi, Qt::LayoutDirection direction);

    QString m_text;
    QFont m_font;
    // The font's size in pixels hangs on the device's dots per inch, which a font does not compare.
    int m_dpi = 0;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
    std::unique_ptr<QTextLayout> m_layout;
    bool m_laidOutAgain = false;
};

}  // namespace mirrow::app
