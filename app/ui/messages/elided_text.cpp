#include "elided_text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace mirrow::app {
namespace {

// More characters than any line of a window this wide can hold: a service text of megabytes is laid out only
// as far as the lines that show it.
constexpr qsizetype kCharsPerLineLaidOut = 400;

}  // namespace

ElidedText::ElidedText(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(std::max(1, maxLines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(text);
}

void ElidedText::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

const QStringList &ElidedText::linesFor(int width) const
{
    if (width == m_laidOutWidth)
        return m_lines;
    m_laidOutWidth = width;
    QStringList &lines = m_lines;
    lines.clear();
    if (width <= 0 || m_text.isEmpty())
        return lines;
    const QFontMetrics metrics(font());
    const QString text = m_text.left(kCharsPerLineLaidOut * m_maxLines);
    QTextLayout layout(text, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            lines.append(metrics.elidedText(m_text.mid(line.textStart(), kCharsPerLineLaidOut), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedText::visibleLines() const { return linesFor(width()); }

int ElidedText::heightForWidth(int width) const
{
    const int lines = std::max<qsizetype>(1, linesFor(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize ElidedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(std::min(metrics.horizontalAdvance(m_text.left(kCharsPerLineLaidOut)), 320), metrics.lineSpacing());
}

QSize ElidedText::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).lineSpacing()); }

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString &line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ElidedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_laidOutWidth = -1;
        updateGeometry();
    }
}

}  // namespace mirrow::app
