/*
 * Turns a plan into finished texts and colours and paints them as a selectable card.
 * buildPlanCardInputs() does the choosing, translating and formatting; PlanCard keeps the result
 * and paints it in one of two layouts, fixed at construction. Empty texts stand for parts that do
 * not apply, such as a former price, a bonus or a ribbon, and the painters leave these out. After
 * construction only the selection can change, through setSelected(), so a change in the plan or
 * the language needs new inputs and a new card.
 */
#include "plan_card.h"

#include <QPainter>
#include <QPainterPath>

#include "core/values/byte_size.h"
#include "core/i18n/locale_model.h"
#include "store/plan_card_values.h"
#include "store/prices.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {

const QColor kVipOrange = QColor::fromRgba(0xFFF6814C);
const QColor kUnselectedBody = QColor::fromRgba(0xFFDFDFDF);
const QColor kRegularPanel = QColor::fromRgba(0xFF0FD87D);
const QColor kVipPanel = QColor::fromRgba(0xFFF67E46);
const QColor kRegularPanelIdle = QColor::fromRgba(0xFF0EAE65);
const QColor kVipPanelIdle = QColor::fromRgba(0xFFD86230);
const QColor kSpecialRibbon = QColor::fromRgba(0xFFA21327);
const QColor kRecommendedRibbon = QColor::fromRgba(0xFFF76525);
constexpr int kCardHeight = 132;   // px
constexpr int kPanelWidth = 124;   // px, the default card's left panel
constexpr int kRadius = 10;        // px
constexpr int kStripHeight = 40;   // px, the pictured card's price strip
constexpr int kInset = 12;         // px

// The unit is always the day, so the text is "days_display" with two placeholders: "days" takes
// the count and "day_unit" the translated unit.
QString periodText(const Plan &plan, bool useStore)
{
    const QString unit = QStringLiteral("day");
    const QString count = QString::number(planUnitCount(plan, useStore));
    return translate(unit + QStringLiteral("s_display"), std::nullopt,
                     {{unit + QLatin1Char('s'), count}, {unit + QStringLiteral("_unit"), translate(unit + QStringLiteral("_unit"))}});
}

// Paints a diagonal band over the top right corner. Its centre lies 38 px in from both edges, so
// along its middle line the card's edges are about 54 px away on each side; the band reaches 60 px
// and the clip cuts off the rest. Save and restore keep the rotation, clip, pen and font from
// leaking into later drawing.
void drawRibbon(QPainter &painter, const QRect &card, const QString &text, const QColor &colour)
{
    painter.save();
    painter.setClipRect(card);
    painter.translate(card.right() - 38, card.top() + 38);
    painter.rotate(45);
    const QRect band(-60, -12, 120, 22);
    painter.fillRect(band, colour);
    painter.setPen(Qt::white);
    painter.setFont(textFont(11, true));
    painter.drawText(band, Qt::AlignCenter, text);
    painter.restore();
}

// Draws `text` in `box` and strikes it through.
void drawStruck(QPainter &painter, const QRect &box, Qt::Alignment align, const QString &text)
{
    // drawText() reports where the text really landed, so the line is as wide as the text and not
    // as the box. It uses the painter's current pen, so text and line share a colour.
    QRect used;
    painter.drawText(box, align, text, &used);
    const int y = used.center().y() + 1;
    painter.drawLine(used.left(), y, used.right(), y);
}

}  // namespace

// The skin's type decides the layout: an AliasSkin gets veskStyle, which paintDefault() draws, and
// any other skin gets zpqStyle, which paintPictured() draws.
PlanStyle currentPlanStyle()
{
    return dynamic_cast<const AliasSkin *>(&Skin::current()) ? PlanStyle::veskStyle : PlanStyle::zpqStyle;
}

PlanCardInputs buildPlanCardInputs(const Plan &plan, const std::optional<Plan> &selectedPlan, bool isVip, bool useStore,
                                   int position)
{
    PlanCardInputs in;
    in.plan = plan;
    in.selected = selectedPlan && selectedPlan->id == plan.id;
    in.planColor = isVip ? kVipOrange : Skin::current().accent();
    in.useStore = useStore;
    in.isVip = isVip;
    in.position = position;
    const bool hasProduct = plan.storeProduct.has_value();
    // The store's product name is used only when store prices are in use and the name is not
    // empty; otherwise the plan's own name stands.
    in.name = useStore && hasProduct && !plan.storeProduct->name.isEmpty() ? plan.storeProduct->name : plan.nameText();
    in.price = formatPlanPrice(plan, useStore);
    // Filled only for a discounted plan; the painters take an empty former price as "nothing to
    // strike through".
    if (planHasDiscount(plan, useStore))
        in.formerPrice = planDisplayPriceText(plan, useStore);
    const qint64 units = planUnitCount(plan, useStore);
    if (plan.show_unit_price)
        in.unitPrice = translate(QStringLiteral("plan_unit_price"), std::nullopt,
                                 {{QStringLiteral("plan_unit_price"), planUnitPriceText(plan, units)},
                                  {QStringLiteral("plan_unit"), translateFirst({QStringLiteral("plan_day_unit"), QStringLiteral("day_unit")})}});
    // Below one percent there is no label, even if the plan asks for one. The text receives the
    // discount both as the percentage and as discountLabel() makes it, so a translation can use
    // either.
    const int percentOff = planPercentOff(plan);
    if (plan.show_discount_rate && percentOff >= 1)
        in.discount = translate(QStringLiteral("plan_discount_rate"), std::nullopt,
                                {{QStringLiteral("percentage_off"), QString::number(percentOff)},
                                 {QStringLiteral("remaining_price"), discountLabel(percentOff)}});
    in.period = periodText(plan, useStore);
    const PlanDays days = planDays(plan, useStore);
    // With 30 nominal days and 5 bonus days, nominalDays is "30" and the bonus text receives both
    // numbers. A filled bonus makes the painters show these two in place of `period`.
    if (days.showBonus) {
        in.nominalDays = QString::number(days.nominal);
        in.bonus = translate(QStringLiteral("plan_time_bonus"), std::nullopt,
                             {{QStringLiteral("days"), QString::number(days.nominal)},
                              {QStringLiteral("days_bonus"), QString::number(days.bonus)}});
    }
    // A price covers one device at least, whatever "link" the service sent.
    in.devices = translate(plan.deviceCount() == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                           std::nullopt, {{QStringLiteral("count"), QString::number(plan.deviceCount())}});
    // A negative flow means unlimited data; zero does not and is formatted as a size.
    in.data = translate(QStringLiteral("plan_data"), std::nullopt,
                        {{QStringLiteral("data"), plan.flow < 0 ? translate(QStringLiteral("unlimited"))
                                                                : formatByteSize(double(plan.flow))}});
    // A plan that is both popular and recommended gets the recommended ribbon.
    if (plan.popular || plan.recommended)
        in.ribbon = translate(plan.recommended ? QStringLiteral("plan_recommended") : QStringLiteral("plan_special"));
    return in;
}

PlanCard::PlanCard(PlanCardInputs inputs, PlanStyle style, QWidget *parent)
    : QAbstractButton(parent), m_inputs(std::move(inputs)), m_style(style)
{
    setObjectName(QStringLiteral("planCard_") + m_inputs.plan.id.value_or(QString()));
    // The texts are only painted, so assistive tools would find none without this name.
    setAccessibleName(m_inputs.name + QStringLiteral(", ") + m_inputs.price);
    // The selection lives in the inputs, not in the button's checked state, so a click alone does
    // not change how the card looks.
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kCardHeight);
    // The width stretches with the layout, while the height stays at the size hint, which the
    // painters' fixed offsets count on.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PlanCard::sizeHint() const { return {370, kCardHeight}; }

void PlanCard::setSelected(bool selected)
{
    // Setting the same value again causes no repaint.
    if (m_inputs.selected == selected)
        return;
    m_inputs.selected = selected;
    update();
}

void PlanCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == PlanStyle::zpqStyle)
        paintPictured(painter);
    else
        paintDefault(painter);
    // The focus frame is drawn last so that it lies over the card. Its 2 px pen is centred on the
    // path, and the 1 px inset keeps it inside the widget.
    if (hasFocus()) {
        painter.setPen(QPen(Skin::current().values().focusHighlight, 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }
}

void PlanCard::paintDefault(QPainter &painter)
{
    const PlanCardInputs &in = m_inputs;
    // The 2 px margin leaves room for the outer half of the 3 px outline of a selected card.
    const QRect card = rect().adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kRadius, kRadius);
    painter.fillPath(shape, in.selected ? QColor(Qt::white) : kUnselectedBody);
    const QColor panel = in.isVip ? (in.selected ? kVipPanel : kVipPanelIdle) : (in.selected ? kRegularPanel : kRegularPanelIdle);
    // The clip makes the panel follow the card's rounded corners on the left. It is lifted again
    // before the outline, whose outer half would otherwise be cut off.
    painter.save();
    painter.setClipPath(shape);
    const QRect left(card.left(), card.top(), kPanelWidth, card.height());
    painter.fillRect(left, panel);
    painter.restore();
    if (in.selected) {
        painter.setPen(QPen(in.planColor, 3));
        painter.drawPath(shape);
    }

    // The panel: name, price, former price, unit price; black on the alias skin's bright panel.
    const QRect panelText = left.adjusted(8, 10, -8, -10);
    painter.setPen(Qt::black);
    painter.setFont(textFont(14, true));
    painter.drawText(panelText, Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, in.name);
    painter.setFont(textFont(22, true));
    // Price and former price start 34 and 66 px below the top of the panel's text area, while the
    // unit price is aligned to its bottom.
    painter.drawText(panelText.adjusted(0, 34, 0, 0), Qt::AlignTop | Qt::AlignHCenter, in.price);
    painter.setFont(textFont(12));
    if (!in.formerPrice.isEmpty())
        drawStruck(painter, panelText.adjusted(0, 66, 0, 0), Qt::AlignTop | Qt::AlignHCenter, in.formerPrice);
    if (!in.unitPrice.isEmpty())
        painter.drawText(panelText, Qt::AlignBottom | Qt::AlignHCenter, in.unitPrice);

    // The details: period (with its bonus), devices, data, discount.
    const QRect details(left.right() + kInset, card.top() + 12, card.right() - left.right() - 2 * kInset, card.height() - 24);
    painter.setPen(QColor(0x21, 0x21, 0x21));
    painter.setFont(textFont(15, true));
    int y = details.top();
    // At the height of 132 px the card is 128 px high and the details 104 px, so the period and up
    // to three more rows of 24 px take 96 px and fit.
    const int line = 24;
    if (in.bonus.isEmpty()) {
        painter.drawText(QRect(details.left(), y, details.width(), line), Qt::AlignVCenter, in.period);
    } else {
        // Red for the struck number and its line, then back to dark for the bonus text, which
        // starts 28 px further right.
        painter.setPen(kFailureRed);
        drawStruck(painter, QRect(details.left(), y, 40, line), Qt::AlignVCenter | Qt::AlignLeft, in.nominalDays);
        painter.setPen(QColor(0x21, 0x21, 0x21));
        painter.drawText(QRect(details.left() + 28, y, details.width() - 28, line), Qt::AlignVCenter, in.bonus);
    }
    painter.setFont(textFont(13));
    // The step down comes before each drawing because the first row already holds the period. An
    // empty text is skipped before the step, so it leaves no gap.
    for (const QString &text : {in.devices, in.data, in.discount}) {
        if (text.isEmpty())
            continue;
        y += line;
        painter.drawText(QRect(details.left(), y, details.width(), line), Qt::AlignVCenter, text);
    }
    // Here the ribbon takes the panel's colour, so it dims along with the panel on an unselected
    // card.
    if (!in.ribbon.isEmpty())
        drawRibbon(painter, card, in.ribbon, panel);
}

void PlanCard::paintPictured(QPainter &painter)
{
    const PlanCardInputs &in = m_inputs;
    // The first card starts 4 px lower than the others and is that much shorter, because the
    // widget's height is the same.
    const int top = in.position == 0 ? 6 : 2;
    const QRect card = rect().adjusted(2, top, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kRadius, kRadius);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, QColor(0x24, 0x3B, 0x55));
    fill.setColorAt(1, QColor(0x14, 0x22, 0x36));
    painter.fillPath(shape, fill);
    painter.save();
    painter.setClipPath(shape);
    // QRect::bottom() is the last row inside the card, hence the extra pixel: with the card's
    // bottom at 129 the strip covers rows 89 to 129.
    const QRect strip(card.left(), card.bottom() - kStripHeight, card.width(), kStripHeight + 1);
    painter.fillRect(strip, in.planColor);
    painter.restore();
    // The 4 px outline of a selected card reaches 2 px outwards, just the margin left around the
    // card.
    painter.setPen(QPen(in.selected ? in.planColor : QColor(Qt::white), in.selected ? 4 : 1));
    painter.drawPath(shape);

    // The lower inset is the strip's 40 px plus a gap of 6, which keeps the texts clear of the
    // price.
    const QRect body = card.adjusted(kInset, 10, -kInset, -kStripHeight - 6);
    painter.setPen(in.planColor);
    painter.setFont(textFont(16, true));
    painter.drawText(body, Qt::AlignTop | Qt::AlignLeft, in.name);
    painter.setPen(Qt::white);
    painter.setFont(textFont(14, true));
    const int line = 22;
    // The name takes the first 26 px, then come two rows of 22 px: the period or bonus, and the
    // devices with the data.
    int y = body.top() + 26;
    if (in.bonus.isEmpty()) {
        painter.drawText(QRect(body.left(), y, body.width(), line), Qt::AlignVCenter, in.period);
    } else {
        painter.setPen(kFailureRed);
        drawStruck(painter, QRect(body.left(), y, 40, line), Qt::AlignVCenter | Qt::AlignLeft, in.nominalDays);
        painter.setPen(Qt::white);
        painter.drawText(QRect(body.left() + 28, y, body.width() - 28, line), Qt::AlignVCenter, in.bonus);
    }
    painter.setFont(textFont(13));
    y += line;
    // Devices and data share one row here. This layout draws neither the unit price nor the
    // discount text.
    painter.drawText(QRect(body.left(), y, body.width(), line), Qt::AlignVCenter, in.devices + QStringLiteral(" · ") + in.data);

    painter.setPen(Qt::white);
    painter.setFont(textFont(20, true));
    const QRect price = strip.adjusted(kInset, 0, -kInset, 0);
    QRect used;
    // The measured width places the former price: a price 60 px wide puts it 70 px from the
    // strip's text edge, whatever the currency or number of digits.
    painter.drawText(price, Qt::AlignVCenter | Qt::AlignLeft, in.price, &used);
    if (!in.formerPrice.isEmpty()) {
        painter.setFont(textFont(13));
        drawStruck(painter, price.adjusted(used.width() + 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, in.formerPrice);
    }
    // The colour follows the same precedence as the ribbon's text: recommended wins over popular.
    if (!in.ribbon.isEmpty())
        drawRibbon(painter, card, in.ribbon, in.plan.recommended ? kRecommendedRibbon : kSpecialRibbon);
}

}  // namespace mirrow::app
