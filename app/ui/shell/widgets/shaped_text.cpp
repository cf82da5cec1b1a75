#include "shaped_text.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace mirrow::app {
namespace {

// Wider than any line: the lines are the text's own, never wrapped.
constexpr qreal kUnwrappedWidth = 0x01000000;

// The characters drawText does not draw as they are: line feeds break lines, tabs and returns are spaces.
QString drawnCharacters(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r' || c == u'\t')
            c = u' ';
    }
    return text;
}

// A line's height as drawText adds it up: QTextLine::height() rounds it up to a whole pixel.
qreal unroundedHeight(const QTextLine &line) { return line.ascent() + line.descent(); }

}  // namespace

ShapedText::ShapedText() = default;
ShapedText::~ShapedText() = default;
ShapedText::ShapedText(ShapedText &&) noexcept = default;
ShapedText &ShapedText::operator=(ShapedText &&) noexcept = default;

void ShapedText::layOut(const QString &text, const QFont &font, int dpi, Qt::LayoutDirection direction)
{
    m_text = text;
    m_font = font;
    m_dpi = dpi;
    m_direction = direction;
    m_layout = std::make_unique<QTextLayout>(drawnCharacters(text), font);
    // The shaped glyphs stay with the layout, for every paint after this one.
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(direction);
    // The lines are aligned when drawn, against the rectangle of that paint.
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout->setTextOption(option);
    // Lines one under the other with the font's leading between them, each on a whole pixel, as drawText
    // places them.
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(kUnwrappedWidth);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += unroundedHeight(line);
    }
    m_layout->endLayout();
}

void ShapedText::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    const QFont &font = painter.font();
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = painter.layoutDirection();
    // A painter of no direction of its own lays a text out in the text's direction: the same layout as one
    // given that direction, so a widget painted both on screen and into an image keeps one layout.
    const Qt::LayoutDirection textDirection =
        direction != Qt::LayoutDirectionAuto ? direction
        : drawnCharacters(text).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    m_laidOutAgain = !m_layout || text != m_text || dpi != m_dpi || textDirection != m_direction || font != m_font;
    if (m_laidOutAgain)
        layOut(text, font, dpi, textDirection);
    if (text.isEmpty())
        return;
    const Qt::Alignment align = (flags & Qt::AlignAbsolute) ? Qt::Alignment(flags)
                                                            : QStyle::visualAlignment(direction, Qt::Alignment(flags));
    const bool clips = !(flags & Qt::TextDontClip);
    // The lines drawn end with the first that reaches the rectangle's foot, as with drawText.
    int shown = 0;
    qreal width = 0;
    qreal height = 0;
    while (shown < m_layout->lineCount()) {
        const QTextLine line = m_layout->lineAt(shown++);
        width = std::max(width, line.naturalTextWidth());
        height = line.y() + unroundedHeight(line);
        if (clips && height >= rect.height())
            break;
    }
    qreal top = 0;
    qreal left = 0;
    if (align & Qt::AlignBottom)
        top = rect.height() - height;
    else if (align & Qt::AlignVCenter)
        top = (rect.height() - height) / 2;
    if (align & Qt::AlignRight)
        left = rect.width() - width;
    else if (align & Qt::AlignHCenter)
        left = (rect.width() - width) / 2;
    const bool clipped = clips && !rect.contains(QRectF(rect.x() + left, rect.y() + top, width, height));
    if (clipped) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int index = 0; index < shown; ++index) {
        const QTextLine line = m_layout->lineAt(index);
        qreal lineLeft = 0;
        if (align & Qt::AlignRight)
            lineLeft = rect.width() - line.horizontalAdvance();
        else if (align & Qt::AlignHCenter)
            lineLeft = (rect.width() - line.horizontalAdvance()) / 2;
        line.draw(&painter, QPointF(rect.x() + lineLeft, rect.y() + top));
    }
    if (clipped)
        painter.restore();
}

}  // namespace mirrow::app
