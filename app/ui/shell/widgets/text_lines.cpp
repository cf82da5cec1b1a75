/*
 * Wrapping goes through a text layout, which both measures a text and finds where its lines start;
 * elidedLines cuts the strings to draw at those starts. linesHeight repeats the same stacking rule
 * from the font's metrics alone, so a change of the rule has to be made in both places.
 */
#include "text_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

namespace mirrow::app {

WrappedLines wrapLines(const QString &text, const QFont &font, qreal width, int maxLines, QTextOption::WrapMode wrap)
{
    WrappedLines result;
    const int cap = std::max(1, maxLines);
    // A font whose leading is negative still gets lines that do not overlap.
    const qreal leading = std::max<qreal>(0, QFontMetricsF(font).leading());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal bottom = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && result.count <= cap; line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        ++result.count;
        result.starts.append(line.textStart());
        // The line past the cap is counted but adds no height: a text of five lines with a cap of
        // 2 gives count 3, three starts and the height of two lines.
        if (result.count > cap)
            break;
        // Each line starts on a whole pixel, below the previous one and the leading, as painted text does.
        const qreal top = result.count == 1 ? 0 : std::ceil(bottom + leading);
        bottom = top + line.height();
    }
    layout.endLayout();
    if (result.count == 0) {
        result.count = 1;
        result.starts.append(0);
        bottom = QFontMetricsF(font).height();
    }
    result.height = int(std::ceil(bottom));
    return result;
}

QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (width <= 0 || text.isEmpty())
        return lines;
    const int cap = std::max(1, maxLines);
    const WrappedLines wrapped = wrapLines(text, font, width, cap, QTextOption::WordWrap);
    for (int index = 0; index < wrapped.count && index < cap; ++index) {
        const int start = wrapped.starts[index];
        // A count above the cap means text is left over, so the last line takes everything from
        // its start on and is cut to the width.
        if (index == cap - 1 && wrapped.count > cap) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(start).trimmed(), Qt::ElideRight, width));
            break;
        }
        const int end = index + 1 < wrapped.count ? wrapped.starts[index + 1] : int(text.size());
        lines.append(text.mid(start, end - start).trimmed());
    }
    return lines;
}

int linesHeight(const QFont &font, int lines)
{
    const QFontMetricsF metrics(font);
    const qreal leading = std::max<qreal>(0, metrics.leading());
    qreal bottom = metrics.height();
    // With a height of 15.5 and no leading, two lines end at 16 + 15.5 = 31.5, returned as 32.
    // Zero lines still give the height of one.
    for (int line = 1; line < lines; ++line)
        bottom = std::ceil(bottom + leading) + metrics.height();
    return int(std::ceil(bottom));
}

}  // namespace mirrow::app
