/*
 * Turns an endless 0-to-360 animation into repaints of one open arc. Showing the widget starts the
 * animation and hiding it stops it. Each tick stores its angle and asks for a repaint, and the
 * next paint reads that angle.
 */
#include "progress_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace mirrow::app {
namespace {
// One turn of the arc.
constexpr int kTurnMs = 1200;
// The arc covers this much of the circle.
constexpr int kArcDegrees = 270;
}  // namespace

ProgressSpinner::ProgressSpinner(qreal strokeWidth, const QColor &colour, int diameter, QWidget *parent)
    : QWidget(parent), m_strokeWidth(strokeWidth), m_colour(colour), m_diameter(diameter), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("progressSpinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void ProgressSpinner::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

bool ProgressSpinner::isSpinning() const { return m_turn->state() == QAbstractAnimation::Running; }

QSize ProgressSpinner::sizeHint() const { return QSize(m_diameter, m_diameter); }

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the arc's path, so the box gives up half a stroke on each side: 40 pixels
    // with a stroke of 4 leaves a box of 36 at offset 2.
    const qreal side = qMin(width(), height()) - m_strokeWidth;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(m_colour, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc counts sixteenths of a degree, counter-clockwise from three o'clock. The minus sign
    // makes a growing angle turn clockwise: 90 becomes -1440, six o'clock.
    painter.drawArc(box, int(-m_angle * 16), kArcDegrees * 16);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

}  // namespace mirrow::app
