/*
 * Paints a rounded box over a shadow built from stacked shapes and fades its fill between a
 * resting and a lit colour. setLit() runs one animation, each of its values lands in m_fill and
 * asks for a repaint, and paintEvent() draws whatever m_fill holds at that moment.
 */
#include "agent_card.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

constexpr int kAgentCardRadius = 12;
constexpr int kAgentCardInset = 20;
constexpr int kAgentShadowOffset = 2;
constexpr int kAgentShadowBlur = 4;
constexpr int kAgentFadeMs = 400;
constexpr qreal kLitOpacity = 0.28;
const QColor kProductCardFill = QColor::fromRgba(0xFF313F53);

}  // namespace

bool aliasSkinShowing() { return dynamic_cast<const AliasSkin *>(&Skin::current()) != nullptr; }

QColor AgentCard::restingFill() { return aliasSkinShowing() ? QColor(Qt::white) : kProductCardFill; }

QColor AgentCard::litFill()
{
    QColor glow = Skin::current().accent();
    // An alpha of 0.28 is about 71 of 255, so paintEvent() first lays the resting fill beneath it.
    glow.setAlphaF(kLitOpacity);
    return glow;
}

AgentCard::AgentCard(QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_fade(new QVariantAnimation(this)), m_fill(restingFill())
{
    setObjectName(QStringLiteral("agentCard"));
    // Room for the shadow below the box.
    m_column->setContentsMargins(kAgentCardInset, kAgentCardInset, kAgentCardInset, kAgentCardInset + kAgentShadowBlur);
    m_fade->setDuration(kAgentFadeMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // Two control points and the end point: the fade sets off at once and slows down towards its
    // end.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_fade->setEasingCurve(easeOut);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.value<QColor>();
        update();
    });
}

void AgentCard::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    m_fade->stop();
    // Starts from the colour drawn now, so turning back halfway through a fade goes on without a
    // jump.
    m_fade->setStartValue(m_fill);
    m_fade->setEndValue(lit ? litFill() : restingFill());
    m_fade->start();
}

void AgentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -kAgentShadowBlur);
    // A soft shadow: black at 20 %, 2 px down, spread over the blur in fading rings.
    for (int ring = kAgentShadowBlur; ring > 0; --ring) {
        QPainterPath shadow;
        // The widest ring, 4, grows the box by 2 px on each side after moving it 2 px down, so its
        // lower edge lies 4 px below the box, just at the widget's bottom.
        shadow.addRoundedRect(box.translated(0, kAgentShadowOffset).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0),
                              kAgentCardRadius + ring / 2.0, kAgentCardRadius + ring / 2.0);
        // From the outer ring to the inner one the alphas are 10, 12, 17 and 25; the rings
        // overlap, so the shadow darkens towards the box.
        painter.fillPath(shadow, QColor(0, 0, 0, 51 / (ring + 1)));
    }
    QPainterPath path;
    path.addRoundedRect(box, kAgentCardRadius, kAgentCardRadius);
    // The lit glow is translucent: it lies over the resting fill rather than over the page.
    if (m_fill.alpha() < 255)
        painter.fillPath(path, restingFill());
    painter.fillPath(path, m_fill);
}

}  // namespace mirrow::app
