/*
 * Nests the picture in the ring and the ring in the button, then turns the connection state into
 * what the three show. Sizes are read from the skin at construction; `setState` stores the state
 * and runs `apply`, which refreshes colours, motion and glow. Picture paths go straight to the
 * picture.
 */
#include "connect_control.h"

#include <QVBoxLayout>

#include "connect_area_values.h"
#include "connect_button.h"
#include "connect_ring.h"
#include "connection_picture.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {

ConnectControl::ConnectControl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connectControl"));
    const Skin &skin = Skin::current();
    const ConnectAreaValues &area = connectAreaValues(skin);
    // Made without a parent: the ring adopts the picture and the button adopts the ring, so
    // deleting this control deletes them all.
    m_picture = new ConnectionPicture;
    m_ring = new ConnectRing({.colour = area.globalMode,
                              .size = qreal(area.ringSize),
                              .strokeWidth = area.ringStroke,
                              .childPadding = area.picturePadding},
                             m_picture);
    m_button = new ConnectButton({.size = area.buttonSize, .face = area.face, .focusFace = skin.values().focusHighlight},
                                 m_ring, this);
    m_button->setAccessibleName(translate(QStringLiteral("connect")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    connect(m_button, &ConnectButton::tapped, this, &ConnectControl::tapped);
    apply();
}

void ConnectControl::setState(const ConnectControlState &state)
{
    m_state = state;
    apply();
}

void ConnectControl::setPicturePending() { m_picture->setPending(); }

void ConnectControl::setPicturePath(const std::optional<QString> &assetPath) { m_picture->setPath(assetPath); }

void ConnectControl::apply()
{
    const ConnectAreaValues &area = connectAreaValues();
    const ConnectVisual visual = connectVisualFor(m_state.statusWord, m_state.tunneled);
    const QColor mode = area.modeColour(m_state.global);
    QColor ringColour = mode;
    // Scales the mode colour's own alpha instead of replacing it: 0.5 at brightness 0.5 gives
    // 0.25.
    ringColour.setAlphaF(mode.alphaF() * visual.brightness);

    // Starting from the current config keeps the size, stroke and padding set at construction.
    ConnectRing::Config ring = m_ring->config();
    ring.colour = ringColour;
    ring.dashCount = visual.dashCount;
    ring.spinning = visual.spinning;
    ring.reverse = visual.reverse;
    m_ring->setConfig(ring);

    // A transparent colour lets a visible button ease its old glow out.
    m_button->setGlow(visual.glow ? mode : QColor(Qt::transparent), visual.glowBlur, visual.glowSpread);
    m_picture->setOpacity(visual.brightness);
    m_picture->setFallbackColour(mode);
}

}  // namespace mirrow::app
