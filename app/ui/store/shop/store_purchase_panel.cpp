/*
 * Shows the regular and VIP plan lists for buying through the platform store, or a status text in
 * their place while the store cannot be used. The store model's changed signal drives
 * showAvailability(), which picks one of the two views through statusTextKey(). A plan picked in
 * either list passes through StorePurchases before the page's own onSelect is involved.
 */
#include "store_purchase_panel.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "plan_list.h"
#include "store/store_model.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/store/store_purchases.h"

namespace mirrow::app {

std::optional<QString> StorePurchasePanel::statusTextKey(std::optional<bool> storeAvailable, bool showPlansWithoutStore,
                                                         bool reviewMode)
{
    // Review mode cancels the permission to show plans without a store. An empty `storeAvailable`
    // means the answer is still awaited and gives the connecting text; false gives the unavailable
    // one.
    if (storeAvailable.value_or(false) || (showPlansWithoutStore && !reviewMode))
        return std::nullopt;
    return storeAvailable ? QStringLiteral("iap_store_unavailable") : QStringLiteral("iap_store_connecting");
}

StorePurchasePanel::StorePurchasePanel(StoreModel *store, UserModel *users, StorePurchases *purchases,
                                       StorePurchasePanelArgs args, QWidget *parent)
    : QWidget(parent), m_store(store), m_purchases(purchases), m_args(std::move(args))
{
    setObjectName(QStringLiteral("storePurchasePanel"));
    // Read once, so a later change of the setting does not reach a panel that already exists.
    m_showPlansWithoutStore =
        parseFlag(RemoteConfig::instance().text(QStringLiteral("no_iap_show_plan"), QStringLiteral("on")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_status = plainLabel(this);
    m_status->setObjectName(QStringLiteral("storePurchaseStatus"));
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setWordWrap(true);
    m_status->setContentsMargins(16, 24, 16, 0);
    m_status->setFont(textFont(15));
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    column->addWidget(m_status);

    const auto inputs = [this](const char *type) {
        PlanListInputs in;
        in.planType = QString::fromLatin1(type);
        in.selectedPlan = m_args.selectedPlan;
        in.withStore = true;
        in.planId = m_args.planId;
        in.planPid = m_args.planPid;
        in.showTab = m_args.showTab;
        QPointer<StorePurchases> flow(m_purchases);
        const bool showPlansWithoutStore = m_showPlansWithoutStore;
        // Captures a guarded pointer and a copy of the flag, so it gives false once the purchases
        // object is gone. In review mode it is true whatever the flag says; otherwise it needs an
        // available store and the flag off.
        in.storeOnly = [flow, showPlansWithoutStore] {
            return flow && (flow->reviewMode() || (flow->storePurchaseAvailable() && !showPlansWithoutStore));
        };
        in.onSelect = [this](std::optional<Plan> plan) {
            if (!std::exchange(m_selectedOnce, true)) {
                m_args.planId.reset();
                m_args.planPid.reset();
            }
            // A cleared selection has nothing to prepare for purchase, and without a purchases
            // object nothing can prepare it, so both go straight to the page's callback.
            if (!plan || !m_purchases) {
                if (m_args.onSelect)
                    m_args.onSelect(std::move(plan));
                return;
            }
            m_purchases->selectPlanForStorePurchase(this, *plan, m_args.onSelect);
        };
        return in;
    };
    m_lists = new QStackedWidget(this);
    m_regular = new PlanList(store, users, inputs("regular"), m_lists);
    m_vip = new PlanList(store, users, inputs("vip"), m_lists);
    m_lists->addWidget(m_regular);
    m_lists->addWidget(m_vip);
    column->addWidget(m_lists, 1);
    if (m_store)
        connect(m_store, &Listenable::changed, this, &StorePurchasePanel::showAvailability);
    // The signal reports only later changes, so the starting view has to be set here, once the
    // label and both lists exist.
    showAvailability();
}

// An index other than 1 falls back to the regular list.
void StorePurchasePanel::setCurrentTab(int tab) { m_lists->setCurrentIndex(tab == 1 ? 1 : 0); }

void StorePurchasePanel::showAvailability()
{
    // A missing store model counts as unavailable, not as still connecting, since no answer would
    // ever come.
    const std::optional<QString> key = statusTextKey(m_store ? m_store->storeAvailable() : std::optional<bool>(false),
                                                     m_showPlansWithoutStore, m_purchases && m_purchases->reviewMode());
    m_status->setVisible(key.has_value());
    // The lists are only hidden, not rebuilt, so they survive a spell without the store.
    m_lists->setVisible(!key);
    if (key)
        m_status->setText(translate(*key));
}

}  // namespace mirrow::app
