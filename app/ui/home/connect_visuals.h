#pragma once

#include <QColor>
#include <QString>

namespace mirrow::app {

class Skin;

// The connect area's measures and colours of a skin.
struct ConnectAreaLook {
    int buttonSize;
    int ringSize;
    int ringStroke;
    int picturePadding;
    QColor face;
    QColor statusLine;
    QColor globalMode;
    QColor splitMode;

    const QColor &modeColour(bool global) const { return global ? globalMode : splitMode; }
};
const ConnectAreaLook &connectAreaLook(const Skin &skin);

// The glow's blur radius, whatever the state.
inline constexpr int kConnectGlowBlur = 10;

}  // namespace mirrow::app
