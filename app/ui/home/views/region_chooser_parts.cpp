/*
 * Paints the two round ends of the region chooser. The setters store colours or a picture and ask
 * for a repaint, and the paint handlers draw from those stored values. The leading circle's mode
 * picks flag, icon or spinner; the spinner is a child widget, visible only in its own mode. Both
 * circles let mouse events through to what lies beneath.
 */
#include "region_chooser_parts.h"

#include <QPainter>
#include <QPainterPath>

#include "home_icons.h"
#include "ui/shell/widgets/progress_spinner.h"

namespace mirrow::app {
namespace {

// The spinner's line, logical pixels.
constexpr qreal kSpinnerStrokePx = 4;
// The icons inside the discs.
constexpr int kIconPx = 22;
constexpr int kArrowPx = 18;

}  // namespace

// The spinner's side is 2 * 20 - 8 = 32 px, so the 4 px offset set below centres it in the 40 px
// circle.
RegionLeadingCircle::RegionLeadingCircle(QWidget *parent)
    : QWidget(parent), m_spinner(new ProgressSpinner(kSpinnerStrokePx, Qt::white, 2 * kRadiusPx - 8, this))
{
    setObjectName(QStringLiteral("regionLeading"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setObjectName(QStringLiteral("regionSpinner"));
    m_spinner->move(4, 4);
    m_spinner->hide();
}

void RegionLeadingCircle::showFlag(const QPixmap &flag)
{
    m_mode = Mode::Flag;
    m_flag = flag;
    m_spinner->hide();
    update();
}

void RegionLeadingCircle::showSpinner(const QColor &colour)
{
    m_mode = Mode::Spinner;
    m_spinner->setColour(colour);
    m_spinner->show();
    update();
}

void RegionLeadingCircle::showIcon(char32_t icon, const QColor &disc, const QColor &colour)
{
    m_mode = Mode::Icon;
    m_icon = icon;
    m_disc = disc;
    m_iconColour = colour;
    m_spinner->hide();
    update();
}

void RegionLeadingCircle::paintEvent(QPaintEvent *)
{
    // The spinner child paints itself, so no disc is drawn under it.
    if (m_mode == Mode::Spinner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0, 0, 2 * kRadiusPx, 2 * kRadiusPx);
    if (m_mode == Mode::Flag) {
        // The flag fills the disc, cut to its circle.
        QPainterPath circle;
        circle.addEllipse(disc);
        painter.setClipPath(circle);
        // The logical size keeps a dense picture from being drawn too big: 120 x 80 pixels at
        // ratio 2 count as 60 x 40, so the target starts at x = 20 - 30 = -10 and the clip cuts 10
        // px off each side.
        const QSizeF shown = m_flag.deviceIndependentSize();
        const QRectF target(disc.center().x() - shown.width() / 2, disc.center().y() - shown.height() / 2,
                            shown.width(), shown.height());
        // The source rectangle is in the pixmap's own pixels, unlike the target.
        painter.drawPixmap(target, m_flag, QRectF(m_flag.rect()));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc);
    painter.drawEllipse(disc);
    paintHomeIcon(painter, disc, m_icon, kIconPx, m_iconColour);
}

RegionTrailingCircle::RegionTrailingCircle(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionTrailing"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RegionTrailingCircle::setDisc(const QColor &disc, const QColor &arrow, bool mirrored)
{
    m_disc = disc;
    m_arrow = arrow;
    m_mirrored = mirrored;
    update();
}

void RegionTrailingCircle::paintEvent(QPaintEvent *)
{
    // The disc starts out transparent, so nothing is painted until setDisc gives it a visible
    // colour.
    if (!showsArrow())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, 2 * kRadiusPx, 2 * kRadiusPx);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc);
    painter.drawEllipse(disc);
    paintHomeIcon(painter, disc, homeicons::kArrowForward, kArrowPx, m_arrow, m_mirrored);
}

}  // namespace mirrow::app
