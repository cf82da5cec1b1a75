#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <optional>

namespace mirrow::app {

// What a poster prints, in the order a poster is given it.
struct PosterContent {
    // "store_credit" or "share": selects the configuration and translation keys.
    QString kind;
    QString message;
    QString senderName;
    // Printed in the code box; none or empty draws no box.
    std::optional<QString> code;
    // Encoded in the QR code; none or empty draws no QR row.
    std::optional<QString> qrData;
    // A line under the code inside the code box (a gift card's state).
    std::optional<QString> footer;
    // The QR code holds a fallback link rather than the poster's own: its caption says so.
    bool useAltQrLabel = false;

    bool operator==(const PosterContent &) const = default;
};

// Everything else a poster is drawn with: resolved once per change from the configuration, the skin, the
// translations and the pictures at hand.
struct PosterLook {
    QColor base;
    QColor accent;
    QColor textColor;
    QColor textShadow;
    QColor subtitleColor;
    QColor subtitleShadow;
    QString codeCaption;
    QString qrCaption;
    // Covers the poster; null draws only the base colour.
    QImage background;
    // Drawn 60 px high, contained; null leaves its place empty.
    QImage logo;
};

// The look of `content` in the current skin, language and configuration, with the given pictures.
PosterLook posterLook(const PosterContent &content, const QImage &background, const QImage &logo);

// The poster's height at `width` logical pixels.
int posterHeight(const PosterContent &content, const PosterLook &look, int width);

// The poster drawn at `width` logical pixels and `devicePixelRatio`, transparent outside its rounded
// corners.
QImage composePoster(const PosterContent &content, const PosterLook &look, int width, qreal devicePixelRatio);

// The QR code's modules (no quiet zone, one pixel a module) as the poster prints them; null when the data
// cannot be printed at the poster's 72 px (too much of it), so the poster prints the text instead.
QImage posterQrModules(const QString &data);

// The poster's measures, in logical pixels.
inline constexpr int kPosterInset = 24;
inline constexpr int kPosterQrSide = 72;
inline constexpr int kPosterQrMargin = 10;

}  // namespace mirrow::app
