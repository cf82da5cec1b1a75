#include "connect_button.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace mirrow::app {
namespace {

// Room around the face for the largest glow: 20 px spread and 10 px blur.
constexpr int kGlowRoomPx = 30;
// The fade is drawn in steps of about a pixel, with no more than this many.
constexpr int kMostGlowSteps = 32;

}  // namespace

void paintGlow(QPainter &painter, const QPointF &centre, qreal solidRadius, qreal blur, const QColor &colour)
{
    const qreal alpha = colour.alphaF();
    if (alpha <= 0 || solidRadius + blur <= 0)
        return;
    // Discs from the outside in, each over the ones before it: step k (0 outermost) covers a ring of the fade
    // and brings the alpha there to the fade's value at the ring's middle; the last disc brings the inside to
    // the full alpha. Each disc's alpha is what takes the alpha so far to its target when painted over it.
    const int steps = blur > 0 ? std::clamp(int(std::ceil(blur)), 1, kMostGlowSteps) : 0;
    painter.save();
    painter.setPen(Qt::NoPen);
    qreal reached = 0;
    for (int k = 0; k <= steps; ++k) {
        const qreal radius = solidRadius + blur * qreal(steps - k) / std::max(steps, 1);
        const qreal target = k == steps ? alpha : alpha * (k + 0.5) / steps;
        QColor disc = colour;
        disc.setAlphaF(float(std::clamp(1 - (1 - target) / (1 - reached), 0.0, 1.0)));
        painter.setBrush(disc);
        painter.drawEllipse(centre, radius, radius);
        reached = target;
    }
    painter.restore();
}

ConnectButton::ConnectButton(const Style &style, QWidget *child, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_shownSize(style.size), m_ease(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("connectButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_ease->setDuration(kEaseMs);
    m_ease->setStartValue(0.0);
    m_ease->setEndValue(1.0);
    m_ease->setEasingCurve(QEasingCurve::Linear);
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        const qreal glowTarget = m_glowTarget.alpha() > 0 && m_spreadTarget > 0 ? 1.0 : 0.0;
        m_glowLevel = m_easeFromGlow + (glowTarget - m_easeFromGlow) * t;
        m_shownSize = m_easeFromSize + (m_style.size - m_easeFromSize) * t;
        layoutChild();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &ConnectButton::tapped);
    const int side = m_style.size + 2 * kGlowRoomPx;
    setFixedSize(side, side);
    setChild(child);
}

void ConnectButton::setStyle(const Style &style)
{
    const bool resized = style.size != m_style.size;
    m_easeFromGlow = m_glowLevel;
    m_easeFromSize = m_shownSize;
    m_style = style;
    if (resized) {
        const int side = m_style.size + 2 * kGlowRoomPx;
        setFixedSize(side, side);
        m_ease->stop();
        m_ease->start();
    }
    update();
}

void ConnectButton::setGlow(const QColor &colour, qreal blur, qreal spread)
{
    if (colour == m_glowTarget && blur == m_blur && spread == m_spreadTarget)
        return;
    m_easeFromGlow = m_glowLevel;
    m_easeFromSize = m_shownSize;
    // A glow that fades out keeps its colour until it has gone.
    if (colour.alpha() > 0)
        m_glowTarget = colour;
    else if (m_glowLevel == 0)
        m_glowTarget = colour;
    m_blur = blur;
    m_spreadTarget = colour.alpha() > 0 ? spread : 0;
    if (!isVisible()) {
        m_glowLevel = m_spreadTarget > 0 ? 1.0 : 0.0;
        update();
        return;
    }
    m_ease->stop();
    m_ease->start();
}

void ConnectButton::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child;
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_child->show();
        layoutChild();
    }
}

QSize ConnectButton::sizeHint() const
{
    const int side = m_style.size + 2 * kGlowRoomPx;
    return {side, side};
}

bool ConnectButton::hitButton(const QPoint &pos) const
{
    // Only the round face answers, not the glow's room around it.
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - centre;
    return std::hypot(d.x(), d.y()) <= m_shownSize / 2;
}

void ConnectButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = m_shownSize / 2;

    const qreal spread = m_spreadTarget * m_glowLevel;
    if (m_glowLevel > 0 && m_glowTarget.alpha() > 0) {
        // The glow: the mode colour spread around the face, fading out over the blur.
        QColor solid = m_glowTarget;
        solid.setAlphaF(m_glowTarget.alphaF() * m_glowLevel);
        paintGlow(painter, centre, radius + spread, m_blur, solid);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(hasFocus() ? m_style.focusFace : m_style.face);
    painter.drawEllipse(centre, radius, radius);
}

void ConnectButton::resizeEvent(QResizeEvent *) { layoutChild(); }

void ConnectButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void ConnectButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void ConnectButton::layoutChild()
{
    if (!m_child)
        return;
    const QSize hint = m_child->sizeHint();
    const QPoint centre = rect().center();
    m_child->setGeometry(QRect(centre.x() - hint.width() / 2 + 1, centre.y() - hint.height() / 2 + 1,
                               hint.width(), hint.height()));
}

}  // namespace mirrow::app
