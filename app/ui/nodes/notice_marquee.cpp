/*
 * Draws a one-line notice and scrolls it in an endless loop when it is too wide for the bar.
 * Changes of text, size or visibility lead to restart, which measures the text and decides whether
 * the animation runs. The animation only moves an offset and asks for a repaint; paintEvent draws
 * the text at that offset.
 */
#include "notice_marquee.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "ui/shell/screen_disposal.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

// The bar: 42 px of white at 24 %.
constexpr int kBarHeight = 42;
const QColor kBarFill(255, 255, 255, 0x3D);
constexpr int kTextSize = 14;
constexpr int kInset = 12;
// The text moves at this speed, and a gap this wide separates the end from the next start.
constexpr int kPixelsPerSecond = 40;
constexpr int kLoopGap = 60;

}  // namespace

NodesNoticeMarquee::NodesNoticeMarquee(QWidget *parent) : QWidget(parent), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("nodesNoticeBar"));
    setFixedHeight(kBarHeight);
    setCursor(Qt::PointingHandCursor);
    m_scroll->setLoopCount(-1);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toInt();
        update();
    });
}

// The pointer is cleared after disposal, as scrolling, restart and hideEvent test it before using
// the animation.
NodesNoticeMarquee::~NodesNoticeMarquee()
{
    ScreenDisposal(this).animation(m_scroll).run();
    m_scroll = nullptr;
}

// Setting the same text again leaves a running scroll where it is.
void NodesNoticeMarquee::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    restart();
}

bool NodesNoticeMarquee::scrolling() const { return m_scroll && m_scroll->state() == QAbstractAnimation::Running; }

QSize NodesNoticeMarquee::sizeHint() const { return QSize(textWidth() + 2 * kInset, kBarHeight); }

// Must use the same pixel size as paintEvent, or the distance of the loop would not match the
// drawn text.
int NodesNoticeMarquee::textWidth() const
{
    QFont font = this->font();
    font.setPixelSize(kTextSize);
    return QFontMetrics(font).horizontalAdvance(m_text);
}

void NodesNoticeMarquee::restart()
{
    if (!m_scroll)
        return;
    m_scroll->stop();
    m_offset = 0;
    const int width = textWidth();
    // In a bar 324 px wide the text has 300 px. A text of 340 px scrolls 340 + 60 = 400 px, which
    // at 40 px a second takes 10000 ms.
    if (isVisible() && width > this->width() - 2 * kInset) {
        const int distance = width + kLoopGap;
        m_scroll->setStartValue(0);
        m_scroll->setEndValue(distance);
        m_scroll->setDuration(distance * 1000 / kPixelsPerSecond);
        m_scroll->start();
    }
    update();
}

void NodesNoticeMarquee::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarFill);
    QFont font = this->font();
    font.setPixelSize(kTextSize);
    painter.setFont(font);
    painter.setPen(Skin::current().textColour());
    painter.setClipRect(rect().adjusted(kInset, 0, -kInset, 0));
    const QRect line(kInset - m_offset, 0, textWidth(), height());
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, m_text);
    // The second copy follows one loop distance behind. When the offset reaches that distance the
    // copy stands where the first one began, so the jump back to 0 is not seen.
    if (scrolling())
        painter.drawText(line.translated(textWidth() + kLoopGap, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// A restart while hidden starts no animation, so showing the bar has to decide anew.
void NodesNoticeMarquee::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restart();
}

void NodesNoticeMarquee::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_scroll)
        m_scroll->stop();
}

// A new width can make the text fit or stop fitting; the scroll begins again from 0.
void NodesNoticeMarquee::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    restart();
}

void NodesNoticeMarquee::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the bar before the release does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace mirrow::app
