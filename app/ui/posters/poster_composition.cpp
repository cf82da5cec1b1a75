/*
 * Lays out a poster card at a given logical width and paints it: logo, message with sender, an
 * optional code box and an optional QR row over a coloured or pictured ground. posterLook resolves
 * the colours and captions for a content first; posterHeight and composePoster then both run
 * layoutPoster, so for the same content, look and width the height a caller asks for is the height
 * that gets painted. layoutPoster measures with the same fonts and strings that the painting code
 * draws with, so a change to one side has to be made on the other too.
 */
#include "poster_composition.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

#include "poster_config.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::app {
namespace {

constexpr int kCorner = 16;
constexpr int kLogoHeight = 60;
constexpr int kLogoGap = 24;
// The message block is at least this high, so a short or missing message does not pull up what
// follows; a longer one makes the poster taller.
constexpr int kMessageMinHeight = 120;
constexpr int kMessageSize = 18;
constexpr int kSenderSize = 14;
constexpr int kSenderGap = 4;
constexpr int kCodeGap = 24;
constexpr int kNoCodeGap = 80;
constexpr int kQrGap = 20;
// Equal to the QR plate's side (72 + 2 * 10), so a poster without a QR row is shorter by kQrGap
// alone.
constexpr int kNoQrGap = 92;
constexpr int kQrCaptionGap = 12;
constexpr int kQrCaptionSize = 12;
constexpr int kQrPlateCorner = 12;
constexpr int kQrFallbackSize = 10;
constexpr int kBoxCorner = 10;
constexpr qreal kBoxBorder = 1.5;
constexpr int kBoxPadding = 12;
constexpr int kCaptionSize = 14;
constexpr int kCaptionGap = 8;
constexpr int kCodeSize = 20;
constexpr int kCodeSpacing = 4;
constexpr int kPlateCorner = 12;
constexpr int kPlateMarginX = 16;
constexpr int kPlateMarginY = 6;
constexpr int kFooterGap = 6;
constexpr int kFooterSize = 12;
// The qr-encode quiet zone that the app's QR helper draws around every code, in modules.
constexpr int kHelperQuietModules = 4;
// A shadow's offset and its blur radius.
constexpr qreal kShadowOffset = 1.0;
constexpr int kShadowBlur = 4;
const QColor kCodePlate = QColor::fromRgba(0xFFEAE4CD);

// Rectangles in logical pixels from the card's top left corner. A part the content lacks keeps its
// default, empty rectangle, which the painting code relies on to skip it.
struct PosterGeometry {
    int width = 0;
    int contentWidth = 0;
    QRect logo;
    QRect message;
    QRect messageText;
    QRect senderText;
    QRect codeBox;
    QRect codeCaption;
    QRect codePlate;
    QRect footer;
    QRect qrCaption;
    QRect qrPlate;
    int height = 0;
};

// Shared by measuring and drawing, since the dash takes width and can change where the line wraps.
QString senderLine(const QString &sender) { return QStringLiteral("— ") + sender; }

// layoutPoster sizes the plate with this font and composePoster elides and draws with it; a
// different weight or spacing in one of them would make the code miss its plate.
QFont codeFont()
{
    QFont font = textFont(kCodeSize, true);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kCodeSpacing);
    return font;
}

// Measures with word wrap in a rectangle too tall to limit the result. Empty text gives 0, not the
// height of one line, which lets callers drop the gap next to it.
int wrappedHeight(const QString &text, const QFont &font, int width, int flags = Qt::AlignCenter)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), flags | Qt::TextWordWrap, text).height();
}

// An empty string counts as no code. Layout, look and painting all ask this same question, so the
// dereferences of content.code behind it have a value.
bool hasCode(const PosterContent &content) { return content.code && !content.code->isEmpty(); }
bool hasQr(const PosterContent &content) { return content.qrData && !content.qrData->isEmpty(); }

// Moves y down the card and places each row below the one before. At width 360 with a short
// message and neither code nor QR: 24 + 60 + 24 = 108 to the message, + 120 + 80 + 92 = 400, and
// the bottom inset makes the height 424.
PosterGeometry layoutPoster(const PosterContent &content, const PosterLook &look, int width)
{
    PosterGeometry g;
    g.width = width;
    g.contentWidth = std::max(1, width - 2 * kPosterInset);
    const int left = kPosterInset;
    const int inner = g.contentWidth;
    int y = kPosterInset;
    g.logo = QRect(left, y, inner, kLogoHeight);
    y += kLogoHeight + kLogoGap;

    const int messageHeight = wrappedHeight(content.message, textFont(kMessageSize), inner);
    const int senderHeight = content.senderName.isEmpty()
                                 ? 0
                                 : wrappedHeight(senderLine(content.senderName), textFont(kSenderSize), inner, Qt::AlignRight);
    // The gap counts only when both texts are there. Heights of 25 and 19 give 25 + 4 + 19 = 48,
    // and the stack then starts (120 - 48) / 2 = 36 below the top of the block.
    const int stack = messageHeight + (senderHeight ? (messageHeight ? kSenderGap : 0) + senderHeight : 0);
    const int block = std::max(kMessageMinHeight, stack);
    g.message = QRect(left, y, inner, block);
    int top = y + (block - stack) / 2;
    if (messageHeight) {
        g.messageText = QRect(left, top, inner, messageHeight);
        top += messageHeight + kSenderGap;
    }
    if (senderHeight)
        g.senderText = QRect(left, top, inner, senderHeight);
    y += block;

    if (hasCode(content)) {
        y += kCodeGap;
        const int boxInner = inner - 2 * kBoxPadding;
        // A second cursor inside the box: the box's own height is known only after caption, plate
        // and footer are placed, so codeBox is set last, from the distance this cursor has moved.
        int boxY = y + kBoxPadding;
        const int captionHeight = wrappedHeight(look.codeCaption, textFont(kCaptionSize), boxInner);
        g.codeCaption = QRect(left + kBoxPadding, boxY, boxInner, captionHeight);
        boxY += captionHeight + (captionHeight ? kCaptionGap : 0);
        const QFontMetrics codeMetrics(codeFont());
        // The plate hugs the code but never grows past the box's inner width; composePoster
        // shortens a code that does not fit.
        const int plateWidth = std::min(boxInner, codeMetrics.horizontalAdvance(*content.code) + 2 * kPlateMarginX);
        const int plateHeight = codeMetrics.height() + 2 * kPlateMarginY;
        g.codePlate = QRect(left + (inner - plateWidth) / 2, boxY, plateWidth, plateHeight);
        boxY += plateHeight;
        if (content.footer && !content.footer->isEmpty()) {
            boxY += kFooterGap;
            const int footerHeight = wrappedHeight(*content.footer, textFont(kFooterSize), boxInner);
            g.footer = QRect(left + kBoxPadding, boxY, boxInner, footerHeight);
            boxY += footerHeight;
        }
        boxY += kBoxPadding;
        g.codeBox = QRect(left, y, inner, boxY - y);
        y = boxY;
    } else {
        y += kNoCodeGap;
    }

    if (hasQr(content)) {
        y += kQrGap;
        const int plateSide = kPosterQrSide + 2 * kPosterQrMargin;
        g.qrPlate = QRect(left + inner - plateSide, y, plateSide, plateSide);
        // The caption gets what the plate on the right leaves: at width 360 that is 312 - 92 - 12
        // = 208. Its height is capped at the plate's side, so a long caption cannot make the row
        // taller than layoutPoster has reserved.
        const int captionWidth = std::max(1, inner - plateSide - kQrCaptionGap);
        const int captionHeight = std::min(plateSide, wrappedHeight(look.qrCaption, textFont(kQrCaptionSize), captionWidth, Qt::AlignLeft));
        g.qrCaption = QRect(left, y + (plateSide - captionHeight) / 2, captionWidth, captionHeight);
        y += plateSide;
    } else {
        y += kNoQrGap;
    }
    g.height = y + kPosterInset;
    return g;
}

// A box blur run three times, close to a Gaussian of the same radius, over a premultiplied image.
void blur(QImage &image, int radius)
{
    // The pixels are accessed as QRgb below, so the image must have a 32-bit format.
    if (radius <= 0 || image.isNull())
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> sums(4);
    std::vector<QRgb> line(size_t(std::max(w, h)));
    // One pass averages along rows or columns. It copies the line first, because the window still
    // needs original values of pixels already overwritten.
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i] : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
            };
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(i);
            int a = 0, r = 0, g = 0, b = 0;
            // The window covers the pixel and `radius` neighbours on both sides, 5 pixels for
            // radius 2. Positions beyond the ends repeat the edge pixel, so the divisor stays the
            // same along the whole line.
            const int span = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i) {
                const QRgb p = line[size_t(std::clamp(i, 0, length - 1))];
                a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
            for (int i = 0; i < length; ++i) {
                // Dividing all four sums by the same span keeps each colour at or below alpha, as
                // the premultiplied format requires.
                at(i) = qRgba(r / span, g / span, b / span, a / span);
                // Sliding the window by one drops its leftmost pixel and takes in the next on the
                // right, so the cost per pixel does not grow with the radius.
                const QRgb out = line[size_t(std::clamp(i - radius, 0, length - 1))];
                const QRgb in = line[size_t(std::clamp(i + radius + 1, 0, length - 1))];
                a += qAlpha(in) - qAlpha(out), r += qRed(in) - qRed(out), g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// Draws the text over a blurred copy of itself. The shadow is rendered to a layer of its own in
// device pixels, then placed behind the text; a fully transparent shadow colour skips that work.
void drawShadowedText(QPainter &painter, const QRect &rect, int flags, const QString &text, const QFont &font,
                      const QColor &colour, const QColor &shadow, qreal dpr)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    if (shadow.alpha() > 0) {
        // Room for the blur to spread. At ratio 1 the radius is 2, and three rounds reach 3 * 2 =
        // 6 pixels, inside the 8 of padding; a smaller pad would cut the shadow off in a straight
        // edge.
        const int pad = 2 * kShadowBlur;
        const QRect area = rect.adjusted(-pad, -pad, pad, pad);
        QImage layer((area.size() * dpr), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blur works on the layer's pixels directly.
            QPainter shadowPainter(&layer);
            shadowPainter.setRenderHint(QPainter::TextAntialiasing);
            shadowPainter.setFont(font);
            shadowPainter.setPen(shadow);
            shadowPainter.drawText(QRect(QPoint(pad, pad), rect.size()), flags | Qt::TextWordWrap, text);
        }
        // The blur radius is about half the shadow's blur, as a Gaussian of that sigma.
        blur(layer, int(std::lround(kShadowBlur / 2.0 * dpr)));
        painter.drawImage(QPointF(area.topLeft()) + QPointF(kShadowOffset, kShadowOffset), layer);
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, flags | Qt::TextWordWrap, text);
}

// Paints the code on a white plate whose margin takes the place of the quiet zone that
// posterQrModules cuts away. The plate stays white in either skin, to keep the contrast with the
// dark modules.
void drawQrPlate(QPainter &painter, const QRect &plate, const QString &data, qreal dpr)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(plate), kQrPlateCorner, kQrPlateCorner);
    painter.fillPath(shape, Qt::white);
    const QRect code = plate.adjusted(kPosterQrMargin, kPosterQrMargin, -kPosterQrMargin, -kPosterQrMargin);
    const QImage modules = posterQrModules(data);
    if (modules.isNull()) {
        // Too much for a code this size: the text itself, cut where the plate ends.
        const QFont font = textFont(kQrFallbackSize);
        const QFontMetrics metrics(font);
        const int flags = Qt::AlignCenter | Qt::TextWrapAnywhere;
        const auto fits = [&](const QString &text) { return metrics.boundingRect(code, flags, text).height() <= code.height(); };
        QString shown = data;
        if (!fits(shown)) {
            // The longest beginning that fits with an ellipsis.
            qsizetype kept = 0, over = data.size();
            // Binary search: `over` is a length known not to fit, `kept` the longest found to fit
            // so far, or 0. For 100 characters it tries 50 first, then 75 if that fitted or 25 if
            // not, until the two are neighbours.
            while (kept + 1 < over) {
                const qsizetype middle = (kept + over) / 2;
                (fits(data.left(middle) + QChar(0x2026)) ? kept : over) = middle;
            }
            shown = data.left(kept) + QChar(0x2026);
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(code, flags, shown);
        return;
    }
    // Whole device pixels per module, centred: a code drawn at fractions of a pixel blurs under a scanner.
    const int devicePixels = int(kPosterQrSide * dpr);
    // At ratio 1 a code of 25 modules gets 72 / 25 = 2 pixels a module, so it is drawn 50 wide
    // with 11 left over on both sides.
    const int module = std::max(1, devicePixels / modules.width());
    const qreal side = module * modules.width() / dpr;
    const QRectF target(code.x() + (kPosterQrSide - side) / 2, code.y() + (kPosterQrSide - side) / 2, side, side);
    painter.save();
    // Without smoothing, the enlarged modules keep hard edges; save and restore keep the changed
    // hints from leaking into later drawing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(target, modules);
    painter.restore();
}

}  // namespace

QImage posterQrModules(const QString &data)
{
    const QImage framed = qrCodeImage(data);
    if (framed.isNull())
        return {};
    // An image 33 pixels wide holds 25 modules. QR sizes go up in steps of four, so 69 modules is
    // the largest that passes the check below and 73 is refused, which makes drawQrPlate print the
    // text.
    const int modules = framed.width() - 2 * kHelperQuietModules;
    // Below one logical pixel a module the code cannot be printed at the poster's size.
    if (modules <= 0 || modules > kPosterQrSide)
        return {};
    return framed.copy(kHelperQuietModules, kHelperQuietModules, modules, modules).convertToFormat(QImage::Format_RGB32);
}

// The captions are filled in only for the parts this content has, so a look must be resolved again
// when a code or QR text is added.
PosterLook posterLook(const PosterContent &content, const QImage &background, const QImage &logo)
{
    const Skin &skin = Skin::current();
    const bool alias = dynamic_cast<const AliasSkin *>(&skin) != nullptr;
    PosterLook look;
    look.base = QColor::fromRgba(alias ? 0xFF122439 : 0xFF313F53);
    look.accent = skin.accent();
    QColor subtitle = QColor::fromRgba(alias ? 0xFFF8B500 : 0xFF0EBA6C);
    // About 70% opaque. This belongs to the default alone: a configured subtitle colour brings its
    // own alpha.
    subtitle.setAlpha(179);
    const QString &kind = content.kind;
    look.textColor = posterConfigColor(kind, QStringLiteral("text_color"), QColor::fromRgba(0xFFFFFFFF));
    // A configured value of 0 has alpha 0 and so turns the message's shadow off.
    look.textShadow = posterConfigColor(kind, QStringLiteral("text_shadow_color"), QColor::fromRgba(0xFF000000));
    look.subtitleColor = posterConfigColor(kind, QStringLiteral("subtitle_color"), subtitle);
    look.subtitleShadow = posterConfigColor(kind, QStringLiteral("subtitle_shadow_color"), QColor::fromRgba(0xFF000000));
    if (hasCode(content))
        look.codeCaption = posterCodeCaption(kind);
    if (hasQr(content))
        look.qrCaption = posterQrCaption(kind, content.useAltQrLabel);
    look.background = background;
    look.logo = logo;
    return look;
}

int posterHeight(const PosterContent &content, const PosterLook &look, int width)
{
    return layoutPoster(content, look, width).height;
}

QImage composePoster(const PosterContent &content, const PosterLook &look, int width, qreal devicePixelRatio)
{
    const PosterGeometry g = layoutPoster(content, look, width);
    // The buffer is in device pixels, while the ratio set on it lets everything below work in the
    // logical pixels of the layout.
    QImage image(QSize(g.width, g.height) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, g.width, g.height), kCorner, kCorner);
    // The clip stays on for all later drawing; it keeps the corners transparent and cuts the
    // overflow of the background picture.
    painter.setClipPath(card);
    painter.fillRect(QRect(0, 0, g.width, g.height), look.base);
    if (!look.background.isNull()) {
        // Cover: the picture fills the card, cut evenly on the side that overflows.
        const QSizeF picture = look.background.size();
        // A 400 x 200 picture on a 360 x 424 card grows to 848 x 424 and starts at x = (360 - 848)
        // / 2 = -244.
        const QSizeF covered = picture.scaled(QSizeF(g.width, g.height), Qt::KeepAspectRatioByExpanding);
        const QRectF target((g.width - covered.width()) / 2, (g.height - covered.height()) / 2, covered.width(), covered.height());
        painter.drawImage(target, look.background);
    }

    if (!look.logo.isNull()) {
        // Scaled to fit inside the logo row, up or down: 200 x 100 in a row of 312 x 60 becomes
        // 120 x 60, centred.
        const QSizeF fitted = QSizeF(look.logo.size()).scaled(QSizeF(g.logo.size()), Qt::KeepAspectRatio);
        const QRectF target(g.logo.x() + (g.logo.width() - fitted.width()) / 2, g.logo.y() + (g.logo.height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, look.logo);
    }

    drawShadowedText(painter, g.messageText, Qt::AlignHCenter | Qt::AlignTop, content.message, textFont(kMessageSize),
                     look.textColor, look.textShadow, devicePixelRatio);
    if (!content.senderName.isEmpty())
        drawShadowedText(painter, g.senderText, Qt::AlignRight | Qt::AlignTop, senderLine(content.senderName),
                         textFont(kSenderSize), look.textColor, look.textShadow, devicePixelRatio);

    if (hasCode(content)) {
        QColor fill = look.base;
        fill.setAlphaF(0.75);
        // A pen paints half its width on either side of the outline, so moving the outline in by
        // 0.75 keeps the whole border inside codeBox.
        const QRectF box = QRectF(g.codeBox).adjusted(kBoxBorder / 2, kBoxBorder / 2, -kBoxBorder / 2, -kBoxBorder / 2);
        painter.setPen(QPen(look.accent, kBoxBorder));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kBoxCorner, kBoxCorner);
        painter.setBrush(Qt::NoBrush);
        painter.setFont(textFont(kCaptionSize));
        painter.setPen(look.accent);
        painter.drawText(g.codeCaption, Qt::AlignCenter | Qt::TextWordWrap, look.codeCaption);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(g.codePlate), kPlateCorner, kPlateCorner);
        painter.fillPath(plate, kCodePlate);
        painter.setFont(codeFont());
        painter.setPen(Qt::black);
        // For a plate that got its full width this equals the code's own advance and nothing is
        // cut. On a capped plate the middle gives way to an ellipsis, so both ends of the code
        // stay readable.
        const QRect codeText = g.codePlate.adjusted(kPlateMarginX, kPlateMarginY, -kPlateMarginX, -kPlateMarginY);
        // Letter spacing trails the last letter too; centring the text without it keeps the code centred.
        const QString code = QFontMetrics(codeFont()).elidedText(*content.code, Qt::ElideMiddle, codeText.width() + kCodeSpacing);
        painter.drawText(codeText.adjusted(0, 0, kCodeSpacing, 0), Qt::AlignCenter, code);
        // The layout sets this rectangle only for a footer with text, so the dereference below has
        // a value.
        if (!g.footer.isEmpty()) {
            QColor faint = look.textColor;
            faint.setAlpha(179);
            painter.setFont(textFont(kFooterSize));
            painter.setPen(faint);
            painter.drawText(g.footer, Qt::AlignCenter | Qt::TextWordWrap, *content.footer);
        }
    }

    if (hasQr(content)) {
        drawShadowedText(painter, g.qrCaption, Qt::AlignLeft | Qt::AlignVCenter, look.qrCaption, textFont(kQrCaptionSize),
                         look.subtitleColor, look.subtitleShadow, devicePixelRatio);
        drawQrPlate(painter, g.qrPlate, *content.qrData, devicePixelRatio);
    }
    return image;
}

}  // namespace mirrow::app
