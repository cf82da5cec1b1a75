/*
 * Measures and paints one row of the side menu. The constructor hands title and font to the button
 * base, and both `sizeHint()` and `paintEvent()` read them back from there. Focus events only
 * record whether the keyboard brought the focus, which `isLit()` combines with the pointer to
 * decide on the highlight.
 */
#include "side_menu_row.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// Used for measuring and for painting alike; the two must agree or titles are cut short.
constexpr int kSideInset = 16;  // px left and right
constexpr int kIconGap = 16;    // px between icon and title
// A compact row: four pixels below the list tile's usual height.
constexpr int kCompactHeight = 44;  // px

}  // namespace

SideMenuRow::SideMenuRow(SideMenuRowConfig config, QWidget *parent) : QAbstractButton(parent), m_config(std::move(config))
{
    // Reads `m_config`, since the parameter has been moved from by now.
    setText(m_config.title);
    setAccessibleName(m_config.title);
    setFont(textFont(m_config.titleSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the row when the pointer enters or leaves, which the highlight depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SideMenuRow::sizeHint() const
{
    const int content = std::max(m_config.iconSize, QFontMetrics(font()).height());
    // The taller of icon and text counts: a 40 px icon with padding 6 gives 52, while a 24 px one
    // beside low text stays at 44.
    const int height = std::max(kCompactHeight, content + 2 * m_config.verticalPadding);
    const int width = 2 * kSideInset + m_config.iconSize + kIconGap + QFontMetrics(font()).horizontalAdvance(text());
    return {width, height};
}

bool SideMenuRow::isLit() const { return underMouse() || (hasFocus() && m_keyboardFocus); }

void SideMenuRow::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void SideMenuRow::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void SideMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Skin &skin = Skin::current();
    if (isLit()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(skin.values().focusHighlight);
        painter.drawRoundedRect(rect(), 12, 12);
    }
    QColor colour = m_config.colour.isValid() ? m_config.colour : skin.accent();
    // Halving the alpha keeps a translucent colour in proportion: 0.6 becomes 0.3.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    int x = kSideInset;
    if (m_config.icon) {
        const QRectF box(x, (height() - m_config.iconSize) / 2.0, m_config.iconSize, m_config.iconSize);
        paintIcon(painter, box, m_config.icon, m_config.iconSize, colour);
        // With a 24 px icon the title starts at 16 + 24 + 16 = 56; without an icon it starts at
        // 16.
        x += m_config.iconSize + kIconGap;
    }
    painter.setPen(colour);
    painter.setFont(font());
    const QRect textBox(x, 0, width() - x - kSideInset, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

}  // namespace mirrow::app
