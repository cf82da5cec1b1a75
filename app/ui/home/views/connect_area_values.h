#pragma once

#include <QColor>
#include <QString>

namespace mirrow::app {

class Skin;

// The sizes and colours of the home screen's connect area, one row per skin.
struct ConnectAreaValues {
    // Width and height of the round connect button, logical pixels.
    int buttonSize = 150;
    int ringSize = 140;
    qreal ringStroke = 10;
    // Space under the connection picture inside the ring.
    int picturePadding = 10;
    QColor face;
    QColor statusLine;
    // The ring, glow and fallback picture tell at a glance whether all traffic or only chosen traffic is
    // tunnelled.
    QColor globalMode;
    QColor splitMode;

    const QColor &modeColour(bool global) const { return global ? globalMode : splitMode; }
};

// The connect area of a skin (by its theme name); the product's row for an unknown one.
const ConnectAreaValues &connectAreaValues(const Skin &skin);
// The connect area of the current skin.
const ConnectAreaValues &connectAreaValues();

// How the connect button looks for one status word of the home screen ("disconnected", "connecting",
// "connected", "disconnecting").
struct ConnectVisual {
    int dashCount = 12;
    bool spinning = false;
    bool reverse = false;
    bool glow = false;
    // Blur and spread of the glow, logical pixels.
    qreal glowBlur = 10;
    qreal glowSpread = 0;
    // Opacity of the picture and alpha factor of the ring colour.
    qreal brightness = 0.5;
};

// `tunneled`: the tunnel is already up while the word is "connecting" (a verification is running).
ConnectVisual connectVisualFor(const QString &statusWord, bool tunneled);

}  // namespace mirrow::app
