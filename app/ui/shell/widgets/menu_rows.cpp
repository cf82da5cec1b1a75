/*
 * Builds tappable menu rows from a configuration and stacks them in a shadowed card. A row's
 * constructor turns its stored configuration into child icons and labels once, taking their
 * colours from the configuration or the skin at that moment. Left clicks and the activation keys
 * end in the same guarded call of the row's action. Focus events record whether the keyboard
 * brought the focus; together with the pointer's position that decides, at each paint, whether the
 * highlight is drawn behind the children.
 */
#include "menu_rows.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "icon_view.h"
#include "kit_helpers.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {
constexpr int kIconSize = 24;
constexpr int kRowTitleSize = 14;
constexpr int kValueGap = 8;
constexpr int kRowHeight = 48;
// The configuration may name an icon by a code point the icon font has no glyph for: the row then shows
// the generic link glyph rather than an empty icon column.
constexpr char32_t kStandInIcon = 0xF85A;

char32_t drawableMenuIcon(char32_t icon) { return iconGlyph(icon).fontCode != 0 ? icon : kStandInIcon; }
}  // namespace

MenuRow::MenuRow(MenuRowConfig config, QWidget *parent) : QFrame(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("menuRow"));
    setAccessibleName(m_config.title);
    setEnabled(m_config.enabled);
    setFocusPolicy(m_config.enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (m_config.enabled)
        setCursor(Qt::PointingHandCursor);
    // Qt repaints the row when the pointer enters or leaves, which the highlight needs as it
    // depends on underMouse().
    setAttribute(Qt::WA_Hover);
    const qreal scale = m_config.fontScale;
    // A minimum rather than a fixed height, so a wrapped title can make the row taller; a scale of
    // 1.5 gives 72 px.
    setMinimumHeight(int(kRowHeight * scale));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(16);
    const int iconSize = int(kIconSize * scale);
    if (m_config.icon) {
        auto *icon = new IconView(drawableMenuIcon(m_config.icon), iconSize, secondaryColour(), this);
        icon->setObjectName(QStringLiteral("menuRowIcon"));
        row->addWidget(icon);
    }
    auto *title = new QLabel(m_config.title, this);
    title->setObjectName(QStringLiteral("menuRowTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    // A given size is used as it is, without the scale; otherwise 14 at a scale of 1.25 is 17.5,
    // cut to 17.
    title->setFont(textFont(m_config.fontSize > 0 ? m_config.fontSize : int(kRowTitleSize * scale)));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(titleColour())));
    row->addWidget(title, 1);
    // A layout of its own keeps the value and the trailing icon 8 px apart, where the row's other
    // parts have 16.
    auto *end = new QHBoxLayout;
    end->setSpacing(kValueGap);
    if (!m_config.value.isEmpty()) {
        auto *value = new QLabel(m_config.value, this);
        value->setObjectName(QStringLiteral("menuRowValue"));
        value->setTextFormat(Qt::PlainText);
        value->setFont(textFont(int(kRowTitleSize * scale)));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(secondaryColour())));
        end->addWidget(value);
    }
    auto *trailing = new IconView(m_config.trailingIcon ? m_config.trailingIcon : icons::kChevronRight, iconSize,
                                  secondaryColour(), this);
    trailing->setObjectName(QStringLiteral("menuRowTrailing"));
    trailing->setMirrored(layoutDirection() == Qt::RightToLeft);
    end->addWidget(trailing);
    row->addLayout(end);
}

QColor MenuRow::titleColour() const
{
    return m_config.colour.isValid() ? m_config.colour : Skin::current().values().onPage;
}

QColor MenuRow::secondaryColour() const
{
    return m_config.colour.isValid() ? m_config.colour : Skin::current().values().secondary;
}

void MenuRow::activate()
{
    // An empty std::function must not be called, so a row without an action does nothing.
    if (m_config.enabled && m_config.onTap)
        m_config.onTap();
}

void MenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row that took the press also gets the release, wherever the pointer is by then: dragging
    // off it before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QFrame::mouseReleaseEvent(event);
}

void MenuRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool MenuRow::isLit() const { return m_config.enabled && (underMouse() || (hasFocus() && m_keyboardFocus)); }

void MenuRow::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QFrame::focusInEvent(event);
    update();
}

void MenuRow::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QFrame::focusOutEvent(event);
    update();
}

void MenuRow::paintEvent(QPaintEvent *event)
{
    if (isLit()) {
        // The painter ends with this block, before QFrame paints on the same widget.
        QPainter painter(this);
        painter.fillRect(rect(), Skin::current().values().focusHighlight);
    }
    QFrame::paintEvent(event);
}

MenuGroupCard::MenuGroupCard(const QList<QWidget *> &rows, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("menuGroupCard"));
    setKitRole(this, "card");
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // The layout makes the card the rows' parent, so it deletes them with itself.
    for (QWidget *row : rows)
        column->addWidget(row);
}

}  // namespace mirrow::app
