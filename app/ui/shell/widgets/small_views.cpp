/*
 * Paints the shell's small controls by hand: icon and labelled buttons, a bulleted link, a
 * bookmark tile and a four-coloured search mark. The labelled button and the tile read the current
 * skin at each paint. The constants at the top serve both the size hints and the painting, so a
 * change to one moves both. Taps arrive through the button base class's clicked signal, except on
 * the link row, which opens its link itself when the mouse is released.
 */
#include "small_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "core/guarded_scope.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/pictures/picture_format.h"
#include "progress_spinner.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// Added once to each dimension, so half falls on either side of the icon: a 24-pixel icon asks for
// 35 by 35.
constexpr int kIconButtonMargin = 11;
constexpr qreal kIconButtonHighlightRadius = 16;
constexpr float kDisabledIconOpacity = 0.38f;

constexpr int kIconLabelMinWidth = 140;
constexpr int kIconLabelMinHeight = 45;
constexpr int kIconLabelIcon = 22;
constexpr int kIconLabelGap = 5;
constexpr int kIconLabelText = 14;
constexpr int kIconLabelInset = 10;

constexpr int kTileHeight = 60;
constexpr int kTileLabelWidth = 50;
constexpr int kTilePicture = 25;
constexpr int kTileLabelSize = 9;
constexpr int kTileRadius = 12;
// A logo larger than this is not a logo.
constexpr qsizetype kMaxLogoBytes = 512 * 1024;

// The link is taken by value so that the coroutine owns it while suspended: the caller detaches
// the task and does not wait for it.
QCoro::Task<> openQuietly(const Navigation *navigation, QString link)
{
    OpenLinkOptions options;
    options.type = QString();
    options.trust = LinkTrust::Service;
    co_await openLink(navigation, std::move(link), std::move(options));
}

// The segments of the ring run on from one another: 0.9 + 1.6 = 2.5, 2.5 + 1.0 = 3.5, and 3.5 +
// 1.9 = 5.4. The one starting at -0.18 ends at 0.92, just past the start of its neighbour. From
// 5.4 to about 6.10 (a full turn less 0.18) the ring stays open, at the upper right.
struct Arc {
    QRgb colour;
    qreal start;
    qreal sweep;
};
// Angles in radians, clockwise from the positive x axis.
constexpr Arc kSearchArcs[] = {
    {0xFFF44336, 3.5, 1.9},
    {0xFFFFC107, 2.5, 1.0},
    {0xFF4CAF50, 0.9, 1.6},
    {0xFF2196F3, -0.18, 1.1},
};

}  // namespace

IconButton::IconButton(char32_t icon, int iconPixels, const QColor &colour, QWidget *parent)
    : QToolButton(parent), m_icon(icon), m_colour(colour)
{
    // The size is kept in the base class's own iconSize, which sizeHint and paintEvent both read
    // back.
    setIconSize(QSize(iconPixels, iconPixels));
    // Paint events on entering and leaving, for the highlight.
    setAttribute(Qt::WA_Hover);
}

QSize IconButton::sizeHint() const { return iconSize() + QSize(kIconButtonMargin, kIconButtonMargin); }

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Skin::current().values().focusHighlight);
        painter.drawRoundedRect(QRectF(rect()), kIconButtonHighlightRadius, kIconButtonHighlightRadius);
    }
    QColor colour = m_colour;
    // Scales the colour's own alpha instead of replacing it, so a half-transparent icon goes from
    // 0.5 to 0.19.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * kDisabledIconOpacity);
    QRectF box{QPointF(), QSizeF(iconSize())};
    box.moveCenter(QRectF(rect()).center());
    paintIcon(painter, box, m_icon, iconSize().height(), colour);
}

IconLabelButton::IconLabelButton(char32_t icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setObjectName(QStringLiteral("iconLabelButton"));
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without a handler nothing is connected.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize IconLabelButton::sizeHint() const
{
    const QFontMetrics metrics(textFont(kIconLabelText, true));
    // The extra pixel must match the one in paintEvent, or a button of exactly this size would cut
    // its label. A label 100 wide makes 22 + 5 + 100 + 1 = 128, and 148 with the insets; one 60
    // wide makes 108 and is raised to the minimum of 140.
    const int content = kIconLabelIcon + kIconLabelGap + metrics.horizontalAdvance(text()) + 1;
    return QSize(qMax(kIconLabelMinWidth, content + 2 * kIconLabelInset), kIconLabelMinHeight);
}

void IconLabelButton::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = skin.buttonShape().radiusFor(height());
    painter.setPen(hasFocus() ? QPen(Qt::white, 2) : Qt::NoPen);
    painter.setBrush(skin.accent());
    // Drawn one pixel in, because half of the two-pixel focus pen falls outside the rectangle's
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    const QColor content = skin.values().onAccent;
    const QFontMetrics metrics(textFont(kIconLabelText, true));
    // The label is cut only when the room is short of it: eliding to its own whole-pixel width cuts a label
    // whose glyphs add up to a fraction more.
    const int room = width() - 2 * kIconLabelInset - kIconLabelIcon - kIconLabelGap;
    // For a label 100 wide in a button of 148 the room is 101, the text takes all of it and x
    // comes to 10, the inset. In a wider button the icon and label stay centred as one group.
    const int textWidth = qMin(metrics.horizontalAdvance(text()) + 1, room);
    const int total = kIconLabelIcon + kIconLabelGap + textWidth;
    const qreal x = (width() - total) / 2.0;
    paintIcon(painter, QRectF(x, (height() - kIconLabelIcon) / 2.0, kIconLabelIcon, kIconLabelIcon), m_icon, kIconLabelIcon,
              content);
    painter.setPen(content);
    painter.setFont(textFont(kIconLabelText, true));
    painter.drawText(QRectF(x + kIconLabelIcon + kIconLabelGap, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, textWidth));
}

BulletLinkRow::BulletLinkRow(const QString &text, const QColor &colour, QWidget *parent) : QLabel(parent), m_link(text)
{
    setObjectName(QStringLiteral("bulletLinkRow"));
    setAccessibleName(text);
    setWordWrap(true);
    // Markup in the text is shown as typed, not rendered.
    setTextFormat(Qt::PlainText);
    setContentsMargins(0, 5, 0, 5);
    setCursor(Qt::PointingHandCursor);
    if (colour.isValid())
        setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // The no-break space keeps the bullet on the line of the first word. Since the shown text now
    // differs from the link, m_link holds the bare one.
    setText(QStringLiteral("•\u00a0") + text);
}

void BulletLinkRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row opens nothing, so a press can be called off by sliding away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detach(openQuietly(navigationOf(this), m_link));
    QLabel::mouseReleaseEvent(event);
}

BookmarkTile::BookmarkTile(BookmarkTileConfig config, QWidget *parent) : QAbstractButton(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("bookmarkTile"));
    setText(m_config.label);
    setAccessibleName(m_config.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kTileHeight);
    if (m_config.onTap)
        connect(this, &QAbstractButton::clicked, this, [tap = m_config.onTap] { tap(); });
    // Base64 spends four characters on three bytes, so the limit is checked on the encoded length,
    // before any decoding: 524288 bytes come to 699050 characters, plus 4 for padding.
    if (!m_config.logo.isEmpty() && m_config.logo.size() < kMaxLogoBytes * 4 / 3 + 4) {
        const QByteArray bytes = QByteArray::fromBase64(m_config.logo.toLatin1());
        const QImage image = bytes.isEmpty() ? QImage() : decodedPicture(bytes);
        // Scaled to twice the tile's picture size and then marked with a pixel ratio of 2, so it
        // stays sharp on dense screens. A 100 by 50 logo becomes 50 by 25 pixels and is drawn 25
        // by 12.5.
        if (!image.isNull())
            m_logo = QPixmap::fromImage(image.scaled(QSize(kTilePicture, kTilePicture) * 2, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
        m_logo.setDevicePixelRatio(2.0);
    }
    if (m_config.loading) {
        m_spinner = new ProgressSpinner(3, Skin::current().values().onPage, kTilePicture, this);
        // A first place, reckoned from the hinted width: (58 - 25) / 2 = 16 from the left.
        // paintEvent moves the spinner again by the real width.
        m_spinner->move((kTileLabelWidth + 8 - kTilePicture) / 2, 2 + 4);
    }
}

// Follows the order of choice in paintEvent: a loading tile shows its spinner even if it has a
// logo, and the icon comes last.
QString BookmarkTile::pictureKind() const
{
    if (m_config.loading)
        return QStringLiteral("spinner");
    return m_logo.isNull() ? QStringLiteral("icon") : QStringLiteral("logo");
}

QSize BookmarkTile::sizeHint() const { return QSize(kTileLabelWidth + 8, kTileHeight); }

void BookmarkTile::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    const ButtonStyle style = outlinedButtonStyle(skin, 0, 42, ButtonShape{false, kTileRadius}, QMargins(1, 1, 1, 1),
                                                  skin.values().tileFill);
    const ButtonLook &look = hasFocus() ? style.focused : style.idle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.border.colour, look.border.width));
    painter.setBrush(look.fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kTileRadius, kTileRadius);

    const QColor content = hasFocus() ? QColor(Qt::black) : skin.values().onPage;
    const QRectF picture((width() - kTilePicture) / 2.0, 6, kTilePicture, kTilePicture);
    if (m_spinner) {
        m_spinner->move(int(picture.x()), int(picture.y()) + 2);
    } else if (!m_logo.isNull()) {
        const QSizeF logical = m_logo.deviceIndependentSize();
        painter.drawPixmap(QPointF(picture.center().x() - logical.width() / 2, picture.center().y() - logical.height() / 2), m_logo);
    } else {
        paintIcon(painter, picture, m_config.icon ? m_config.icon : icons::kPublic, kTilePicture, content);
    }
    painter.setPen(content);
    painter.setFont(textFont(kTileLabelSize));
    // The picture ends at 31, so the label starts at 34 and has 60 - 31 - 5 = 24 pixels, ending 2
    // above the tile's foot.
    const QRectF label((width() - kTileLabelWidth) / 2.0, picture.bottom() + 3, kTileLabelWidth, height() - picture.bottom() - 5);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

SearchMarkIcon::SearchMarkIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchMarkIcon"));
    setFixedSize(24, 24);
}

void SearchMarkIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSearchMark(painter, size());
}

void paintSearchMark(QPainter &painter, const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // As wide as the given size and centred on its height: 24 by 40 gives a square of 24 starting
    // at y = 8.
    const QRectF square(0, h / 2 - w / 2, w, w);
    const qreal sw = w / 4.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the square's edge, as a ring painted on that square.
    for (const Arc &arc : kSearchArcs) {
        // Flat caps end each segment at its exact angle, where round ones would spill over its
        // neighbours. The signs below turn clockwise into Qt's direction: a start of 0.9 radians
        // is 51.57 degrees, passed as -825.
        QPen pen(QColor::fromRgba(arc.colour), sw);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // Qt counts degrees counter-clockwise, in sixteenths.
        painter.drawArc(square, int(-qRadiansToDegrees(arc.start) * 16), int(-qRadiansToDegrees(arc.sweep) * 16));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF2196F3));
    const QPointF centre = square.center();
    // The bar runs right from the centre, as thick as the ring. At a width of 24 the stroke is
    // 5.33, so the bar starts at 12 and ends at 24 + 2.67 - 4 = 22.67. The 4 is in fixed units and
    // does not grow with the size.
    painter.drawRect(QRectF(centre.x(), centre.y() - sw / 2, square.right() + sw / 2 - 4 - centre.x(), sw));
    painter.restore();
}

}  // namespace mirrow::app
