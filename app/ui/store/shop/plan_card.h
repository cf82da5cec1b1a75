#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <optional>

#include "store/plan.h"

namespace mirrow::app {

// What a card shows of one plan, computed for each list build.
struct PlanCardInputs {
    Plan plan;
    bool selected = false;
    QColor planColor;
    bool useStore = false;
    bool isVip = false;
    int position = 0;

    QString name;
    QString price;
    // Empty when nothing is struck out.
    QString formerPrice;
    // Empty unless the plan shows its unit price / discount.
    QString unitPrice;
    QString discount;
    QString period;
    // Empty without a bonus; else the nominal days struck out and the bonus text.
    QString nominalDays;
    QString bonus;
    QString devices;
    QString data;
    // Empty without a ribbon.
    QString ribbon;
};

// The inputs of a card of `plan` in a list of `isVip` plans.
PlanCardInputs buildPlanCardInputs(const Plan &plan, const std::optional<Plan> &selectedPlan, bool isVip, bool useStore,
                                   int position);

// A plan card: the default layout (alias skin) with its coloured left panel, or the pictured layout of the
// product skin with its price strip. Tapping it picks the plan.
class PlanCard : public QAbstractButton {
    Q_OBJECT
public:
    PlanCard(PlanCardInputs inputs, PlanStyle style, QWidget *parent = nullptr);

    const PlanCardInputs &inputs() const { return m_inputs; }
    PlanStyle style() const { return m_style; }
    // Marks the card chosen or not; only its paint changes.
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintDefault(class QPainter &painter);
    void paintPictured(class QPainter &painter);

    PlanCardInputs m_inputs;
    PlanStyle m_style;
};

// The card's look for the current skin: pictured for the product skin, the default layout for the alias.
PlanStyle currentPlanStyle();

}  // namespace mirrow::app
