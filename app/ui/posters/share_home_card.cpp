/*
 * Builds a card-styled button whose icon and label are child widgets in a box layout, with the
 * layout direction, sizes and icon colour picked from the skin current at construction. The
 * label's colour is worked out again on each focus change and the icon's mirroring on a change of
 * layout direction, while a locale change replaces only the label's text. A click opens the
 * "share" route from the root navigator's context.
 */
#include "share_home_card.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// The alias skin's share mark: its own code point (0xE45C) is the icon table's "more" arrow, so the card
// draws the same share glyph by the product's code point.
constexpr char32_t kAliasShareIcon = 0xE593;
constexpr char32_t kProductShareIcon = 0xE593;
constexpr int kShareIconSize = 24;

// Looks at the current skin on each call, so paintLabel() and changeEvent() go by the skin of that
// moment, while the constructor's margins and direction stay as first chosen.
bool aliasLook() { return dynamic_cast<const AliasSkin *>(&Skin::current()) != nullptr; }

}  // namespace

ShareHomeCard::ShareHomeCard(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("shareHomeCard"));
    applyButtonStyle(this, ButtonStyleName::Card);
    const bool alias = aliasLook();
    m_icon = new IconView(alias ? kAliasShareIcon : kProductShareIcon, kShareIconSize, alias ? QColor(Qt::black) : QColor(Qt::white));
    m_icon->setObjectName(QStringLiteral("shareHomeIcon"));
    // Sets the state the card starts with; changeEvent() repeats the same rule when the direction
    // changes later.
    m_icon->setMirrored(alias && layoutDirection() == Qt::RightToLeft);
    m_label = plainLabel(translate(QStringLiteral("share_home")));
    m_label->setObjectName(QStringLiteral("shareHomeLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(textFont(alias ? 8 : 10));
    m_label->setMinimumWidth(alias ? 40 : 100);
    // The label and icon are drawn on the button; presses belong to the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QBoxLayout(alias ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(alias ? QMargins(2, 6, 2, 6) : QMargins(8, 0, 8, 0));
    layout->setSpacing(alias ? 2 : 6);
    // The equal stretches at both ends keep icon and label together in the middle when the card is
    // given more room than its hint.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    layout->addStretch(1);
    paintLabel();
    connect(this, &QPushButton::clicked, this, [] { openRoute(QStringLiteral("share"), rootNavigatorKey().currentContext()); });
    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] { m_label->setText(translate(QStringLiteral("share_home"))); });
}

// The content decides: the button's own hint measures a text it does not show.
QSize ShareHomeCard::sizeHint() const { return layout()->sizeHint(); }
QSize ShareHomeCard::minimumSizeHint() const { return layout()->minimumSize(); }

// The style sheet is replaced as a whole, so the transparent background has to be given again with
// each colour.
void ShareHomeCard::paintLabel()
{
    const QColor colour = hasFocus() || aliasLook() ? QColor(Qt::black) : QColor(Qt::white);
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(colour)));
}

// Qt moves the focus before it delivers focus events, so hasFocus() inside paintLabel() already
// gives the new state, here and in focusOutEvent().
void ShareHomeCard::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    paintLabel();
}

void ShareHomeCard::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    paintLabel();
}

void ShareHomeCard::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        m_icon->setMirrored(aliasLook() && layoutDirection() == Qt::RightToLeft);
}

}  // namespace mirrow::app
