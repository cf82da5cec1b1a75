/*
 * A fixed-height bar that paints its own translucent fill and leaves the text and its scrolling to
 * a marquee child. The marquee starts empty and gets its text through `setText`; its taps are
 * passed on as the bar's own signal.
 */
#include "nodes_notice_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/notice_marquee.h"

namespace mirrow::app {
namespace {

// The bar: 42 px of white at 24 %.
constexpr int kBarHeight = 42;
// Alpha 0x3D is 61 of 255, about 24 %.
const QColor kBarFill(255, 255, 255, 0x3D);
constexpr int kTextSize = 14;
constexpr int kBarInset = 12;
// Slower and closer than the home screen's notice: the nodes page's bar is narrower in what it says.
constexpr qreal kPixelsPerSecond = 40;
constexpr int kLoopGap = 60;

}  // namespace

NodesNoticeBar::NodesNoticeBar(QWidget *parent) : QWidget(parent), m_marquee(new NoticeMarquee({}, this))
{
    setObjectName(QStringLiteral("nodesNoticeBar"));
    setFixedHeight(kBarHeight);
    setCursor(Qt::PointingHandCursor);
    m_marquee->setPace(kPixelsPerSecond, kLoopGap);
    QFont font = m_marquee->font();
    font.setPixelSize(kTextSize);
    m_marquee->setFont(font);
    QPalette palette = m_marquee->palette();
    // The text colour is read from the skin once, at construction.
    palette.setColor(QPalette::WindowText, Skin::current().textColour());
    m_marquee->setPalette(palette);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kBarInset, 0, kBarInset, 0);
    layout->addWidget(m_marquee);
    connect(m_marquee, &NoticeMarquee::tapped, this, &NodesNoticeBar::tapped);
}

void NodesNoticeBar::setText(const QString &text)
{
    m_marquee->setText(text);
    // Set along with the marquee's text so that assistive tools read out the notice now shown.
    setAccessibleName(text);
}

void NodesNoticeBar::paintEvent(QPaintEvent *)
{
    // Qt paints a parent before its children, so the fill lies behind the text. The temporary
    // painter ends with this statement.
    QPainter(this).fillRect(rect(), kBarFill);
}

}  // namespace mirrow::app
