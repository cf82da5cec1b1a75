#pragma once

#include <QColor>
#include <QString>

namespace mirrow::app {

class Skin;

// How the connect button looks for a status word.
struct ConnectVisual {
    int dashes = 12;
    bool spinning = false;
    // The ring turns from +π to -π instead of -π to +π.
    bool reverse = false;
    // A glow in the mode colour around the button.
    bool glow = false;
    int glowSpread = 0;
    // The ring's colour strength and the picture's opacity.
    double brightness = 0.5;
};

// The visual state of a status word; `shownTunneled` lights a "connecting" ring whose tunnel is up.
ConnectVisual connectVisualFor(const QString &statusWord, bool shownTunneled);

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
