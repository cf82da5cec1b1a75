/*
 * Paints a checkable button as a track and a knob, straight from the button's own checked and
 * enabled state. The one thing stored here is the optional colour, and the knob jumps from end to
 * end without an animation.
 */
#include "toggle_switch.h"

#include <QPainter>

#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

constexpr QSize kSwitchSize{46, 28};
constexpr qreal kSwitchTrackHeight = 22;
constexpr qreal kSwitchKnobInset = 3;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setOnColour(const QColor &colour)
{
    m_onColour = colour;
    update();
}

QSize ToggleSwitch::sizeHint() const { return kSwitchSize; }

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free on each side so the smoothed edges are not clipped.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF track(area.left(), area.center().y() - kSwitchTrackHeight / 2, area.width(), kSwitchTrackHeight);
    const QColor on = m_onColour.isValid() ? m_onColour : Skin::current().accent();
    QColor fill = isChecked() ? on : kMaterialGrey;
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, kSwitchTrackHeight / 2, kSwitchTrackHeight / 2);
    const qreal knob = kSwitchTrackHeight - 2 * kSwitchKnobInset;
    // At 46 x 28 the track runs from x 1 to 45 and the knob is 16 wide, so its left edge is at 4
    // while off and at 26 while on.
    const qreal left = isChecked() ? track.right() - kSwitchKnobInset - knob : track.left() + kSwitchKnobInset;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xF5, 0xF5, 0xF5));
    painter.drawEllipse(QRectF(left, track.top() + kSwitchKnobInset, knob, knob));
}

}  // namespace mirrow::app
