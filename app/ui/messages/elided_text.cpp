#include "elided_text.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/shell/widgets/text_lines.h"

namespace mirrow::app {
namespace {

// The widest a one-line hint asks for; a longer text wraps or ends in an ellipsis.
constexpr int kWidestHint = 320;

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

QStringList ElidedText::linesFor(int width) const
{
    return elidedLines(m_text, font(), width, m_maxLines);
}

QStringList ElidedText::visibleLines() const { return linesFor(width()); }

int ElidedText::heightForWidth(int width) const
{
    // The lines' own layout, so the last line is never cut by a rounded line spacing.
    return wrapLines(m_text, font(), std::max(1, width), m_maxLines, QTextOption::WordWrap).height;
}

QSize ElidedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int width = std::min(int(std::ceil(metrics.horizontalAdvance(m_text))), kWidestHint);
    return QSize(width, wrapLines(m_text, font(), width, 1).height);
}

QSize ElidedText::minimumSizeHint() const { return QSize(0, wrapLines(m_text, font(), 1, 1).height); }

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    // One layout for all lines, so they stand where heightForWidth measured them.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, linesFor(width()).join(QLatin1Char('\n')));
}

void ElidedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

}  // namespace mirrow::app
