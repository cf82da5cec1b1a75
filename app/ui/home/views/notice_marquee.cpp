/*
 * Draws one line of text and, when it is wider than the widget, moves it left in an endless loop.
 * Every change of text, size, visibility or font goes through updateScroll, which decides whether
 * the animation runs; paintEvent then draws the moving copies or a still, elided line.
 */
#include "notice_marquee.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace mirrow::app {

NoticeMarquee::NoticeMarquee(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("noticeMarquee"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setStartValue(0.0);
    m_scroll->setEndValue(1.0);
    m_scroll->setLoopCount(-1);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The value runs from 0 to 1 over one cycle. A 300 px text has a cycle of 400 px, so 0.25
        // gives an offset of 100, and the full lap takes 8000 ms.
        m_offset = value.toReal() * (textWidth() + kGapPx);
        update();
    });
    setAccessibleName(text);
}

void NoticeMarquee::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    m_offset = 0;
    updateGeometry();
    updateScroll();
    update();
}

bool NoticeMarquee::isScrolling() const { return m_scroll->state() == QAbstractAnimation::Running; }

QSize NoticeMarquee::sizeHint() const { return {textWidth(), fontMetrics().height()}; }

int NoticeMarquee::textWidth() const { return fontMetrics().horizontalAdvance(m_text); }

void NoticeMarquee::updateScroll()
{
    const int cycle = textWidth() + kGapPx;
    const bool needed = isVisible() && !m_text.isEmpty() && textWidth() > width();
    if (!needed) {
        m_scroll->stop();
        m_offset = 0;
        update();
        return;
    }
    // One cycle moves the text by its width and the gap, at a steady speed.
    const int duration = int(std::lround(cycle * 1000.0 / kPixelsPerSecond));
    // Restarting would throw the text back to its start, so a resize that leaves the cycle
    // unchanged lets the scroll run on.
    if (isScrolling() && m_scroll->duration() == duration)
        return;
    m_scroll->stop();
    m_scroll->setDuration(duration);
    m_scroll->start();
}

void NoticeMarquee::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const int y = (height() - fontMetrics().height()) / 2 + fontMetrics().ascent();
    if (!isScrolling()) {
        painter.drawText(0, y, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    const int cycle = textWidth() + kGapPx;
    // Copies follow one cycle apart up to the right edge. With a cycle of 400, a width of 250 and
    // an offset of 350 they start at -350 and 50, so the jump from a full cycle back to 0 is not
    // seen.
    for (qreal x = -m_offset; x < width(); x += cycle)
        painter.drawText(QPointF(x, y), m_text);
}

void NoticeMarquee::resizeEvent(QResizeEvent *) { updateScroll(); }
void NoticeMarquee::showEvent(QShowEvent *) { updateScroll(); }
void NoticeMarquee::hideEvent(QHideEvent *) { updateScroll(); }

void NoticeMarquee::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateScroll();
    }
}

}  // namespace mirrow::app
