/*
 * Fills a push button with child widgets, an icon and up to three texts, in place of the button's
 * own text. The constructor creates and places the children once; afterwards setContent changes
 * what they show and setForeground changes their colour. Both end in paintTexts, which derives the
 * text colours from the stored foreground and the red flag. The size hints come from the layout,
 * so the button asks for room according to its contents.
 */
#include "plan_value_button.h"

#include <QBoxLayout>
#include <QLabel>

#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kIconSize = 24;     // px
constexpr int kLabelPx = 12;      // the small label over the value
constexpr int kValuePx = 16;
constexpr int kSuffixPx = 12;     // the smaller second part of a value
constexpr int kGap = 6;           // px, between the icon and the texts

QLabel *cardText(int pixelSize, bool bold, QWidget *parent)
{
    QLabel *label = plainLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // Mouse events pass through to the button, so a press on a text counts as a press on the
    // button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// HexArgb keeps the alpha in the rule: white at half opacity becomes "#80ffffff".
QString colourRule(const QColor &colour) { return QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)); }

}  // namespace

QSize LaidOutButton::sizeHint() const
{
    // QPushButton measures only its own text and icon, not child widgets, so its hint serves only
    // while no layout is set.
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize LaidOutButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
}

PlanValueButton::PlanValueButton(ButtonStyleName style, bool iconAbove, QWidget *parent) : LaidOutButton(parent)
{
    applyButtonStyle(this, style);
    // The label colour of the button's own style, which the icon and texts inside it take.
    const Skin &skin = Skin::current();
    m_foreground = style == ButtonStyleName::Outlined ? skin.outlineLabelColour()
                   : style == ButtonStyleName::Card  ? skin.values().cardButtonLabel
                                                      : skin.textColour();
    m_icon = new IconView(0, kIconSize, m_foreground, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = cardText(kLabelPx, false, this);
    m_value = cardText(kValuePx, true, this);
    m_suffix = cardText(kSuffixPx, true, this);

    auto *valueRow = new QHBoxLayout;
    valueRow->setContentsMargins(0, 0, 0, 0);
    valueRow->setSpacing(0);
    valueRow->addWidget(m_value, 0, Qt::AlignBaseline);
    valueRow->addWidget(m_suffix, 0, Qt::AlignBaseline);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    const Qt::Alignment align = iconAbove ? Qt::AlignHCenter : Qt::AlignLeft;
    texts->addWidget(m_label, 0, align);
    texts->addLayout(valueRow);
    // addLayout takes no alignment, so the row gets it here; otherwise it would not line up with
    // the label above.
    valueRow->setAlignment(align);

    // The cast gives both branches a common type, which the two layout classes lack on their own.
    QBoxLayout *layout = iconAbove ? static_cast<QBoxLayout *>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(iconAbove ? 2 : kGap);
    // Beside the texts, the icon has a stretch on either side and the group is centred; above
    // them, only the trailing stretch remains and the group stays at the top.
    if (!iconAbove)
        layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    layout->addLayout(texts);
    layout->addStretch(1);
    paintTexts();
}

void PlanValueButton::setContent(char32_t icon, const QString &label, const QString &value, const QString &valueSuffix, bool red)
{
    m_icon->setIcon(icon);
    m_label->setText(label);
    m_value->setText(value);
    m_suffix->setText(valueSuffix);
    // A hidden suffix takes no room in the row.
    m_suffix->setVisible(!valueSuffix.isEmpty());
    m_red = red;
    paintTexts();
}

void PlanValueButton::setForeground(const QColor &colour)
{
    m_foreground = colour;
    // paintTexts does not touch the icon, so its colour is set here; it keeps the foreground even
    // when the value is red.
    m_icon->setColour(colour);
    paintTexts();
}

QString PlanValueButton::labelText() const { return m_label->text(); }
QString PlanValueButton::valueText() const { return m_value->text() + m_suffix->text(); }
char32_t PlanValueButton::icon() const { return m_icon->icon(); }

void PlanValueButton::paintTexts()
{
    setOwnStyleSheet(m_label, colourRule(m_foreground));
    const QString valueRule = colourRule(m_red ? kFailureRed : m_foreground);
    setOwnStyleSheet(m_value, valueRule);
    setOwnStyleSheet(m_suffix, valueRule);
}

}  // namespace mirrow::app
