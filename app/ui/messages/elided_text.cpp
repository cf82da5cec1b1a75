#include "elided_text.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/shell/widgets/text_lines.h"

namespace mirrow::app {
namespace {

// The widest a one-line hint asks for; a longer text wraps or ends in an ellipsis.
constexpr int kWidestHint = 320;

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

QString ElidedText::laidOutText() const { return m_text.left(kCharsPerLineLaidOut * m_maxLines); }

const QStringList &ElidedText::linesFor(int width) const
{
    if (width != m_laidOutWidth) {
        m_laidOutWidth = width;
        m_lines = elidedLines(laidOutText(), font(), width, m_maxLines);
        m_drawn = m_lines.join(QLatin1Char('\n'));
    }
    return m_lines;
}

QStringList ElidedText::visibleLines() const { return linesFor(width()); }

int ElidedText::heightForWidth(int width) const
{
    // The lines' own layout, so the last line is never cut by a rounded line spacing; measured once per width,
    // as a card's layouts ask for the same width over and over while it is built and placed.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_measuredHeight = wrapLines(laidOutText(), font(), std::max(1, width), m_maxLines, QTextOption::WordWrap).height;
    }
    return m_measuredHeight;
}

QSize ElidedText::sizeHint() const
{
    // Both hints hang on the text and the font alone: laid out once, not at each of the layouts' questions.
    if (!m_hint) {
        const QString text = m_text.left(kCharsPerLineLaidOut);
        const QFontMetricsF metrics(font());
        const int width = std::min(int(std::ceil(metrics.horizontalAdvance(text))), kWidestHint);
        m_hint = QSize(width, wrapLines(text, font(), width, 1).height);
    }
    return *m_hint;
}

QSize ElidedText::minimumSizeHint() const
{
    if (!m_minimumHint)
        m_minimumHint = QSize(0, wrapLines(m_text.left(kCharsPerLineLaidOut), font(), 1, 1).height);
    return *m_minimumHint;
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    // One layout for all lines, so they stand where heightForWidth measured them.
    linesFor(width());
    m_shaped.draw(painter, rect(), Qt::AlignLeft | Qt::AlignTop, m_drawn);
}

void ElidedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_laidOutWidth = -1;
        m_measuredWidth = -1;
        m_hint.reset();
        m_minimumHint.reset();
        updateGeometry();
    }
}

}  // namespace mirrow::app
