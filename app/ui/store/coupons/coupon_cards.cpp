/*
 * Draws the entries of the coupon center's two lists, each as a frame that keeps its own copy of
 * its record and hands user actions to a callback given at construction. The texts are laid out
 * once in the constructors, so a changed record or language needs a new widget. A coupon card
 * takes its frame from a style sheet and acts through a button. A store credit is itself the
 * target of clicks and keys and paints its own frame, since that changes with hover and focus.
 */
#include "coupon_cards.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "coupon_texts.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kLabelBoxWidth = 96;  // px
constexpr qreal kSpentOpacity = 0.5;
const QColor kQuietGrey = QColor(0x75, 0x75, 0x75);
const QColor kPillGrey = QColor(0xE0, 0xE0, 0xE0);

QLabel *cardText(const QString &text, int pixelSize, bool bold, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(pixelSize, bold));
    label->setWordWrap(true);
    // The background is transparent so that the fill of the card or accent box shows behind the
    // text.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(colour)));
    return label;
}

// The #name selector limits the fill and border to the frame with that object name; a bare rule
// would give the child labels a border too. The caller must therefore have set the object name it
// passes.
QString cardSheet(const QString &name, const Skin &skin, const QColor &border)
{
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(name, cssColour(skin.values().tileFill), cssColour(border));
}

QLabel *pill(const QString &text, const QColor &fill, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(12, true));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 10px;")
                             .arg(cssColour(fill), cssColour(colour)));
    return label;
}

// A discount of one line in bold; of several, its first line large and the others small.
QWidget *discountBox(const QString &label, const Skin &skin, QLabel **first, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("couponDiscountBox"));
    box->setFixedWidth(kLabelBoxWidth);
    box->setStyleSheet(QStringLiteral("#couponDiscountBox { background: %1; border-radius: 8px; }").arg(cssColour(skin.accent())));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(6, 8, 6, 8);
    column->addStretch(1);
    // split keeps empty parts, so an empty label still gives one line and *first is set whatever
    // the text. "20%\nOFF" becomes "20%" at 22 px over "OFF" at 12 px, while "FREE" alone is drawn
    // at 16 px.
    const QStringList lines = label.split(QLatin1Char('\n'));
    const QColor onAccent = skin.values().compactLabel;
    *first = cardText(lines.value(0), lines.size() > 1 ? 22 : 16, true, onAccent, box);
    (*first)->setObjectName(QStringLiteral("couponDiscount"));
    (*first)->setAlignment(Qt::AlignCenter);
    column->addWidget(*first);
    if (lines.size() > 1) {
        QLabel *rest = cardText(lines.mid(1).join(QLatin1Char('\n')), 12, false, onAccent, box);
        rest->setAlignment(Qt::AlignCenter);
        column->addWidget(rest);
    }
    column->addStretch(1);
    return box;
}

}  // namespace

// isUsedCoupon decides which of m_use and m_used is set; the other stays null, so callers of
// useButton() and usedBadge() must check. The description, minimum spend and date are added only
// when their text is not empty, which leaves no blank rows.
CouponCard::CouponCard(const Coupon &coupon, std::function<void(const QString &)> useCoupon, QWidget *parent)
    : QFrame(parent), m_coupon(coupon)
{
    setObjectName(QStringLiteral("couponCard"));
    const Skin &skin = Skin::current();
    setStyleSheet(cardSheet(objectName(), skin, kDividerColour));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(discountBox(couponDiscountLabel(coupon), skin, &m_discount, this));

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel *code = cardText(coupon.code, 15, true, skin.textColour(), this);
    code->setObjectName(QStringLiteral("couponCode"));
    column->addWidget(code);
    const QString description = localizedValue(coupon.desc.toVariant());
    if (!description.isEmpty())
        column->addWidget(cardText(description, 12, false, skin.textColour(), this));
    const QString minimum = couponMinimumSpendText(coupon);
    if (!minimum.isEmpty()) {
        QLabel *spend = cardText(minimum, 12, false, kQuietGrey, this);
        spend->setObjectName(QStringLiteral("couponMinimumSpend"));
        column->addWidget(spend);
    }
    const QString date = couponDateText(coupon);
    if (!date.isEmpty()) {
        QLabel *dated = cardText(date, 12, false, kQuietGrey, this);
        dated->setObjectName(QStringLiteral("couponDate"));
        column->addWidget(dated);
    }
    column->addStretch(1);
    row->addLayout(column, 1);

    if (!isUsedCoupon(coupon)) {
        m_use = new QPushButton(translateFirst({QStringLiteral("coupon_use_btn"), QStringLiteral("use")}), this);
        m_use->setObjectName(QStringLiteral("couponUse"));
        applyButtonStyle(m_use, ButtonStyleName::Card);
        // Reads the code from m_coupon, the card's copy, because the coupon reference passed in
        // may no longer be valid when the click comes. With an empty callback the click does
        // nothing.
        connect(m_use, &QPushButton::clicked, this, [this, useCoupon] {
            if (useCoupon)
                useCoupon(m_coupon.code);
        });
        row->addWidget(m_use, 0, Qt::AlignVCenter);
    } else {
        m_used = pill(translateFirst({QStringLiteral("coupon_used_label"), QStringLiteral("used")}), kPillGrey, kQuietGrey, this);
        m_used->setObjectName(QStringLiteral("couponUsedBadge"));
        row->addWidget(m_used, 0, Qt::AlignVCenter);
        // A spent coupon stays in the list for the record, visibly out of use.
        auto *faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(kSpentOpacity);
        setGraphicsEffect(faded);
    }
}

StoreCreditItem::StoreCreditItem(const StoreCredit &credit, std::function<void(const StoreCredit &)> openGiftPoster,
                                 QWidget *parent)
    : QFrame(parent), m_credit(credit), m_open(std::move(openGiftPoster))
{
    setObjectName(QStringLiteral("storeCreditItem"));
    // A plain frame takes no keyboard focus by default; StrongFocus lets both Tab and a click give
    // it, which the key handler and the focus border depend on.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const Skin &skin = Skin::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *number = cardText(credit.number, 15, true, skin.textColour(), this);
    number->setObjectName(QStringLiteral("storeCreditNumber"));
    column->addWidget(number);
    const QString plan = localizedValue(credit.planName.toVariant());
    if (!plan.isEmpty()) {
        auto *planRow = new QHBoxLayout;
        planRow->setSpacing(4);
        planRow->addWidget(new IconView(icons::kGiftCard, 14, skin.accent(), this));
        QLabel *planName = cardText(plan, 12, false, skin.textColour(), this);
        planName->setObjectName(QStringLiteral("storeCreditPlan"));
        planRow->addWidget(planName, 1);
        column->addLayout(planRow);
    }
    row->addLayout(column, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(4);
    // Only the state "enable" counts as usable; any other value, an empty one included, gets the
    // grey pill.
    const bool usable = credit.state == QLatin1String("enable");
    m_status = usable ? pill(storeCreditStatusLabel(credit), skin.accent(), skin.values().compactLabel, this)
                      : pill(storeCreditStatusLabel(credit), kPillGrey, kQuietGrey, this);
    m_status->setObjectName(QStringLiteral("storeCreditStatus"));
    end->addWidget(m_status, 0, Qt::AlignRight);
    const QString date = storeCreditDateText(credit);
    if (!date.isEmpty()) {
        QLabel *dated = cardText(date, 11, false, kQuietGrey, this);
        dated->setObjectName(QStringLiteral("storeCreditDate"));
        dated->setWordWrap(false);
        end->addWidget(dated, 0, Qt::AlignRight);
    }
    row->addLayout(end);
}

// Hover is kept in a flag of its own, and update() only schedules a repaint; marked() is read
// again when paintEvent runs.
void StoreCreditItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void StoreCreditItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

// Focus needs no flag, as marked() asks hasFocus(); the repaint makes the border follow it.
void StoreCreditItem::focusInEvent(QFocusEvent *event)
{
    update();
    QFrame::focusInEvent(event);
}

void StoreCreditItem::focusOutEvent(QFocusEvent *event)
{
    update();
    QFrame::focusOutEvent(event);
}

void StoreCreditItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release and testing the position lets the user cancel by dragging off the item
    // before letting go. A handled release returns without the base handler, which would ignore
    // the event and so pass it on to the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open) {
        m_open(m_credit);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void StoreCreditItem::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Other keys, or all of them when there is no callback, go to the base class, which ignores
    // them so that a parent such as a scroll area can use them.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select) && m_open) {
        m_open(m_credit);
        return;
    }
    QFrame::keyPressEvent(event);
}

void StoreCreditItem::paintEvent(QPaintEvent *)
{
    const Skin &skin = Skin::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool mark = marked();
    const qreal width = mark ? 2.0 : 1.0;
    painter.setPen(QPen(mark ? skin.accent() : kDividerColour, width));
    painter.setBrush(skin.values().tileFill);
    // A stroke is centred on its path, so the rectangle is drawn in by half the pen width to keep
    // the border inside the widget: 0.5 px for the plain 1 px border, 1 px for the 2 px accent
    // one.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);
}

}  // namespace mirrow::app
