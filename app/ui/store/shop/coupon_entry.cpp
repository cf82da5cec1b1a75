/*
 * Lays out both faces of the coupon control once, the link and the code box, and switches between
 * them by visibility. Clicks and typing go to the store page's state and change no widget here
 * directly. update() reads the state back into the widgets and has to be called after the state
 * changed, since this class connects to no signal of it.
 */
#include "coupon_entry.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "store_page_state.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::app {
namespace {

constexpr int kBoxWidth = 170;        // px
constexpr int kCodeLength = 64;       // characters, far beyond any coupon code

}  // namespace

// The state is not owned and the handlers use it unchecked, so it must live as long as this
// widget.
CouponEntry::CouponEntry(StorePageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("couponEntry"));
    const Skin &skin = Skin::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    m_link = new QPushButton(translate(QStringLiteral("apply_coupon")), this);
    m_link->setObjectName(QStringLiteral("couponLink"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-decoration: underline; }")
                              .arg(cssColour(skin.accent())));
    connect(m_link, &QPushButton::clicked, this, [this] { m_state->toggleCoupon(); });
    row->addWidget(m_link);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("couponBox"));
    m_box->setFixedWidth(kBoxWidth);
    // The selector matches the object name set above and keeps the grey background off the box's
    // children.
    m_box->setStyleSheet(QStringLiteral("#couponBox { background: #EEEEEE; border-radius: 6px; }"));
    auto *boxRow = new QHBoxLayout(m_box);
    boxRow->setContentsMargins(6, 2, 2, 2);
    m_field = new QLineEdit(m_box);
    m_field->setObjectName(QStringLiteral("couponField"));
    m_field->setPlaceholderText(translate(QStringLiteral("enter_coupon")));
    m_field->setMaxLength(kCodeLength);
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background: transparent; color: #212121;"));
    // textEdited reports only the user's typing, so the setText() in update() does not come back
    // here as a new edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->setCouponText(text);
        // Typing after a refusal starts over: the message goes and the apply button returns.
        if (m_state->couponErrorShown())
            m_state->resetCouponState();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { detach(m_state->validateStoreCoupon()); });
    boxRow->addWidget(m_field, 1);
    m_apply = new QPushButton(translate(QStringLiteral("apply_button")), m_box);
    m_apply->setObjectName(QStringLiteral("couponApply"));
    m_apply->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: bold; padding: 4px; }")
                               .arg(cssColour(skin.accent())));
    connect(m_apply, &QPushButton::clicked, this, [this] { detach(m_state->validateStoreCoupon()); });
    boxRow->addWidget(m_apply);
    m_clear = new IconButton(icons::kClose, 16, QColor(0x61, 0x61, 0x61), m_box);
    m_clear->setObjectName(QStringLiteral("couponClear"));
    m_clear->setAccessibleName(translate(QStringLiteral("clear"), QStringLiteral("Clear")));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_state->clearCoupon(); });
    boxRow->addWidget(m_clear);
    row->addWidget(m_box);
    // Until this first call both the link and the box would show.
    update();
}

// Hides QWidget::update(): called on a CouponEntry, this syncs the widgets with the state and does
// not merely schedule a repaint.
void CouponEntry::update()
{
    const bool open = m_state->couponOpen();
    // Focus moves only when the box changes between open and closed, so repeated calls in the same
    // state leave the keyboard where it is.
    const bool opened = open && !m_wasOpen;
    const bool closed = !open && m_wasOpen;
    m_wasOpen = open;
    // The field takes the keyboard when the link opens it, and gives it back when it closes.
    if (closed && m_field->hasFocus())
        m_field->clearFocus();
    // By now a closing field has given up its focus; had it been hidden while focused, Qt would
    // have passed the focus to the next widget in the tab order.
    m_link->setVisible(!open);
    m_box->setVisible(open);
    // Setting the text puts the cursor at the end, so it is done only on a difference; otherwise
    // typing in the middle of a code would make the cursor jump.
    if (m_field->text() != m_state->couponText())
        m_field->setText(m_state->couponText());
    m_field->setReadOnly(m_state->couponApplied());
    // Applied and refused both count as answered, so exactly one of the two buttons is meant to
    // show.
    const bool answered = m_state->couponApplied() || m_state->couponErrorShown();
    m_apply->setVisible(!answered);
    m_clear->setVisible(answered);
    // An applied code is read-only and needs no keyboard. isVisible() is also false while a parent
    // is hidden, as during the constructor's call, and the focus is not taken later for that
    // opening.
    if (opened && !m_state->couponApplied() && m_field->isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
}

}  // namespace mirrow::app
