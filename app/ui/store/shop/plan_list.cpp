#include "plan_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "plan_card.h"
#include "store/store_model.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/pooled_rows_view.h"

namespace mirrow::app {
namespace {

constexpr int kCardGap = 16;  // px
constexpr auto kRefreshResultShown = std::chrono::seconds(1);

// What a card shows of a plan, as a record to compare.
QJsonObject shownRecord(const Plan &plan)
{
    QJsonObject record = planToJson(plan);
    if (plan.storeProduct)
        record.insert(QStringLiteral("storeProduct"),
                      QJsonArray{plan.storeProduct->id, plan.storeProduct->name, plan.storeProduct->priceText});
    return record;
}

// Whether two lists show the same: at once when they are the same list the store holds (its notices of other
// changes), else plan by plan (a load that brought the same plans again).
bool sameShown(const QList<Plan> &a, const QList<Plan> &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (shownRecord(a.at(i)) != shownRecord(b.at(i)))
            return false;
    return true;
}

}  // namespace

PlanList::PlanList(StoreModel *store, UserModel *users, PlanListInputs inputs, QWidget *parent)
    : QWidget(parent), m_store(store), m_users(users), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("planList_") + (m_inputs.planType == QLatin1String("vip") ? QStringLiteral("vip")
                                                                                            : QStringLiteral("regular")));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    m_refreshResult = plainLabel(this);
    m_refreshResult->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    m_refreshResult->hide();
    header->addWidget(m_refreshResult, 1);
    // In place of a downward pull: the desktop has no pull gesture.
    m_refresh = new QPushButton(translate(QStringLiteral("plan_refresh")), this);
    m_refresh->setObjectName(QStringLiteral("planListRefresh"));
    m_refresh->setFlat(true);
    m_refresh->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(cssColour(skin.accent())));
    connect(m_refresh, &QPushButton::clicked, this, [this] { detach(refresh()); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    // Unfilled: the page's own background (the product skin's gradient) shows between the cards.
    m_view = new PooledRowsView(this);
    m_view->setRowMargins(QMargins(12, 4, 12, 12));
    m_view->setSpacing(kCardGap);
    m_view->setRowMaker([this](int index) { return buildPlanCard(index); });
    column->addWidget(m_view, 1);

    if (m_store)
        connect(m_store, &Listenable::changed, this, &PlanList::rebuild);
    // The cards' texts are in the interface language: a change of it builds them anew.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &PlanList::rebuild);
    rebuild();
}

QList<Plan> PlanList::shownPlans() const
{
    if (!m_store)
        return {};
    QList<Plan> plans = m_inputs.planType == QLatin1String("vip") ? m_store->vipPlans() : m_store->regularPlans();
    if (m_inputs.withStore && m_inputs.storeOnly && m_inputs.storeOnly())
        plans.removeIf([](const Plan &plan) { return !plan.storeProduct; });
    return plans;
}

QList<PlanCard *> PlanList::cards() const
{
    QList<PlanCard *> cards;
    for (QWidget *row : m_view->rowWidgets())
        cards.append(static_cast<PlanCard *>(row));
    return cards;
}

PlanCard *PlanList::buildPlanCard(int index)
{
    const Plan &plan = m_plans.at(index);
    auto *card = new PlanCard(
        buildPlanCardInputs(plan, m_inputs.selectedPlan, m_inputs.planType == QLatin1String("vip"), m_useStore, index),
        m_style);
    connect(card, &QAbstractButton::clicked, this, [this, plan] {
        if (m_inputs.onSelect)
            m_inputs.onSelect(plan);
    });
    return card;
}

void PlanList::setSelectedPlan(const std::optional<Plan> &plan)
{
    // A device step or coupon answer reports the same plan again: the cards only repaint their mark, so the
    // UI thread never builds fifty cards for a changed number beside them.
    m_inputs.selectedPlan = plan;
    for (PlanCard *card : cards())
        card->setSelected(plan && plan->id == card->inputs().plan.id);
}

void PlanList::rebuild()
{
    const QList<Plan> plans = shownPlans();
    const bool isVip = m_inputs.planType == QLatin1String("vip");
    const bool useStore = m_inputs.withStore && m_store && m_store->storeAvailable().value_or(false);
    const PlanStyle style = currentPlanStyle();
    // The store reports every change of its own (a load starting, another kind's plans): the cards stay when
    // nothing they show moved.
    const QString language = LocaleModel::instance().language();
    if (m_built && useStore == m_useStore && style == m_style && language == m_language && sameShown(plans, m_plans)) {
        scheduleSelectionCheck();
        return;
    }
    // The list of the other tab builds when it is shown: the first frame after the plans arrive holds the
    // cards of one list only.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_built = true;
    m_language = language;
    m_plans = plans;
    m_useStore = useStore;
    m_style = style;
    if (!m_plans.isEmpty()) {
        // Every card is of one height, the one its kind draws at.
        PlanCard probe(buildPlanCardInputs(m_plans.constFirst(), m_inputs.selectedPlan, isVip, useStore, 0), style);
        m_view->setRowHeight(probe.sizeHint().height());
    }
    m_view->reset(int(m_plans.size()));
    scheduleSelectionCheck();
}

void PlanList::scheduleSelectionCheck()
{
    if ((m_inputs.autoSelect || m_inputs.planId || m_inputs.planPid) && !m_checkScheduled) {
        m_checkScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_checkScheduled = false;
            checkSelection();
        });
    }
}

void PlanList::checkSelection()
{
    // Only the tab in view keeps the selection: the other one checks when it is shown.
    if (!m_store || !m_inputs.onSelect || !isVisible())
        return;
    const auto holds = [](const QList<Plan> &list, const std::optional<QString> &pid) {
        return std::any_of(list.begin(), list.end(), [&](const Plan &plan) { return plan.pid == pid; });
    };
    if (m_inputs.selectedPlan) {
        if (m_inputs.autoSelect && !holds(m_store->vipPlans(), m_inputs.selectedPlan->pid) &&
            !holds(m_store->regularPlans(), m_inputs.selectedPlan->pid))
            m_inputs.onSelect(std::nullopt);
        return;
    }
    if (m_inputs.planId || m_inputs.planPid) {
        for (const Plan &plan : m_store->vipPlans() + m_store->regularPlans()) {
            if ((m_inputs.planId && plan.id == m_inputs.planId) || (m_inputs.planPid && plan.pid == m_inputs.planPid)) {
                const int tab = plan.isVip() ? 1 : 0;
                m_inputs.planId.reset();
                m_inputs.planPid.reset();
                m_inputs.onSelect(plan);
                if (m_inputs.showTab)
                    QTimer::singleShot(0, this, [this, tab] { m_inputs.showTab(tab); });
                return;
            }
        }
    }
    if (!m_inputs.autoSelect)
        return;
    for (const Plan &plan : shownPlans())
        if (plan.recommended) {
            m_inputs.onSelect(plan);
            return;
        }
}

void PlanList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
    if (m_inputs.autoSelect || m_inputs.planId || m_inputs.planPid)
        QTimer::singleShot(0, this, &PlanList::checkSelection);
}

QCoro::Task<> PlanList::refresh()
{
    QPointer<PlanList> self(this);
    m_refresh->setEnabled(false);
    const QString token = m_users && m_users->user() ? m_users->user()->token : QString();
    PlanLoadOptions options;
    options.withStoreProducts = m_inputs.withStore;
    const bool loaded = m_store && co_await m_store->loadPlans(QStringLiteral("buy"), token, options);
    if (!self)
        co_return;
    m_refresh->setEnabled(true);
    if (loaded && m_inputs.selectedPlan && m_inputs.onSelect) {
        const QList<Plan> all = m_store->loadedPlans();
        if (std::none_of(all.begin(), all.end(), [&](const Plan &plan) { return plan.pid == m_inputs.selectedPlan->pid; }))
            m_inputs.onSelect(std::nullopt);
    }
    m_refreshResult->setText(translate(loaded ? QStringLiteral("plan_update_success") : QStringLiteral("plan_update_failed")));
    m_refreshResult->show();
    QTimer::singleShot(kRefreshResultShown, m_refreshResult, &QLabel::hide);
}

}  // namespace mirrow::app
