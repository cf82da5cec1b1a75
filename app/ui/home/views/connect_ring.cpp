#include "connect_ring.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>

#include "connect_ring_painter.h"

namespace mirrow::app {
namespace {

// The stroke is centred on the ring's circle, so half of it lies outside the ring's box; the widget leaves
// room for it instead of cutting it off.
int strokeMargin(qreal strokeWidth) { return int(std::ceil(strokeWidth / 2)); }

}  // namespace

ConnectRing::ConnectRing(const Config &config, QWidget *child, QWidget *parent)
    : QWidget(parent), m_config(config), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("connectRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    m_turnReverse = m_config.reverse;
    setFixedSize(sizeHint());
    setChild(child);
    if (m_config.spinning)
        startTurning();
}

ConnectRing::~ConnectRing()
{
    // The turn goes first, so no tick reaches a half-destroyed ring.
    m_turn->stop();
}

void ConnectRing::setConfig(const Config &config)
{
    const bool motionChanged = config.spinning != m_config.spinning || config.reverse != m_config.reverse;
    const bool sizeChanged = config.size != m_config.size || config.strokeWidth != m_config.strokeWidth ||
                             config.childPadding != m_config.childPadding;
    m_config = config;
    if (sizeChanged) {
        setFixedSize(sizeHint());
        layoutChild();
    }
    if (motionChanged) {
        if (m_config.spinning)
            startTurning();
        else
            m_turn->stop();
    }
    update();
}

void ConnectRing::setColour(const QColor &colour)
{
    Config next = m_config;
    next.colour = colour;
    setConfig(next);
}

void ConnectRing::setDashCount(int count)
{
    Config next = m_config;
    next.dashCount = count;
    setConfig(next);
}

void ConnectRing::setMotion(bool spinning, bool reverse)
{
    Config next = m_config;
    next.spinning = spinning;
    next.reverse = reverse;
    setConfig(next);
}

void ConnectRing::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child.data();
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
        layoutChild();
    }
}

qreal ConnectRing::angle() const
{
    // The turn runs from -π to +π, or back from +π to -π.
    const qreal from = m_turnReverse ? M_PI : -M_PI;
    const qreal to = -from;
    return from + (to - from) * m_progress;
}

bool ConnectRing::isAnimating() const { return m_turn->state() == QAbstractAnimation::Running; }

QSize ConnectRing::sizeHint() const
{
    const int side = qCeil(m_config.size) + 2 * strokeMargin(m_config.strokeWidth);
    return {side, side};
}

void ConnectRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int margin = strokeMargin(m_config.strokeWidth);
    painter.translate(margin, margin);
    ConnectRingPainter(m_config.colour, m_config.strokeWidth, angle(), m_config.dashCount)
        .paint(painter, QSizeF(m_config.size, m_config.size));
}

void ConnectRing::resizeEvent(QResizeEvent *) { layoutChild(); }

void ConnectRing::showEvent(QShowEvent *)
{
    if (m_config.spinning && m_turn->state() == QAbstractAnimation::Paused)
        m_turn->resume();
}

void ConnectRing::hideEvent(QHideEvent *)
{
    // Nobody sees a hidden ring turn.
    if (m_turn->state() == QAbstractAnimation::Running)
        m_turn->pause();
}

void ConnectRing::startTurning()
{
    // The turn goes on from where the ring stands, in the new direction's range.
    const qreal progress = m_progress;
    m_turn->stop();
    m_turnReverse = m_config.reverse;
    m_turn->start();
    m_turn->setCurrentTime(int(progress * kTurnMs));
    if (!isVisible())
        m_turn->pause();
}

void ConnectRing::layoutChild()
{
    if (!m_child)
        return;
    const int margin = strokeMargin(m_config.strokeWidth);
    const int inner = qFloor(m_config.size);
    // The picture fits in the ring's square with the padding under it.
    const int padding = m_config.childPadding;
    const QRect box(margin, margin, inner, inner - padding);
    m_child->setGeometry(box);
}

}  // namespace mirrow::app
