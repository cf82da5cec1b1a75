/*
 * Lays out the search field with its mark and button, and paints the rounded card behind them from
 * the current skin. Enter and a click on the button both end in submit(), which starts
 * openTypedAddress and leaves the field's text alone. The hint is set once during construction and
 * again whenever LocaleModel reports a change.
 */
#include "web_search_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/navigation.h"
#include "typed_address.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::app {
namespace {

constexpr int kBarHeight = 48;
constexpr int kSideInset = 12;
constexpr int kButtonIconPx = 22;
constexpr int kFieldTextPx = 15;

}  // namespace

WebSearchBar::WebSearchBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("webSearchBar"));
    setFixedHeight(kBarHeight);
    const SkinValues &skin = Skin::current().values();
    auto *row = new QHBoxLayout(this);
    // The margin is 12 at the left and 12 / 2 = 6 at the right, beside the button.
    row->setContentsMargins(kSideInset, 0, kSideInset / 2, 0);
    row->setSpacing(8);
    row->addWidget(new SearchMarkIcon(this), 0, Qt::AlignVCenter);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("webSearchField"));
    m_field->setFrame(false);
    m_field->setFont(textFont(kFieldTextPx));
    // The field paints no background or border of its own, so the card drawn in paintEvent shows
    // through.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                               .arg(cssColour(skin.text)));
    row->addWidget(m_field, 1);
    m_button = new IconButton(icons::kSearch, kButtonIconPx, skin.text, this);
    m_button->setObjectName(QStringLiteral("webSearchButton"));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // Must come after both the field and the button exist, since it writes to each of them.
    retranslate();
    // The bar outlives a change of language: its hint follows it.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &WebSearchBar::retranslate);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(m_field->text()); });
    connect(m_button, &IconButton::clicked, this, [this] { submit(m_field->text()); });
}

// The button shows only an icon, so the hint doubles as its accessible name; reading it back from
// the field keeps the two the same.
void WebSearchBar::retranslate()
{
    m_field->setPlaceholderText(translateFirst({QStringLiteral("web_search_label"), QStringLiteral("search_label")}));
    m_button->setAccessibleName(m_field->placeholderText());
}

// Returns without waiting for the opening to finish. openTypedAddress takes its text by value, so
// the running task keeps its own copy when the field is edited meanwhile.
void WebSearchBar::submit(const QString &text) { detach(openTypedAddress(navigationOf(this), text)); }

void WebSearchBar::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height caps the rounding: the bar is 48 high and the box 47, so a stadium shape
    // asks for 30 but gets 23.5, which makes the ends full half circles. Other shapes keep 8.
    const qreal radius = std::min(skin.buttonShape().stadium ? qreal(30) : qreal(8), box.height() / 2);
    QPainterPath card;
    card.addRoundedRect(box, radius, radius);
    painter.fillPath(card, skin.values().card);
}

}  // namespace mirrow::app
