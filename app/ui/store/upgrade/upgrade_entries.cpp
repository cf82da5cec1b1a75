/*
 * Builds the two ways into the "planUpgrade" route: a pair of buttons for one order, and a single
 * button that shows or hides itself. Both ask upgradeOffered, the prompt once when it is built and
 * the single button again whenever a store it follows changes. The single button starts hidden and
 * finds its stores through a queued call, so it stays hidden until attach has run.
 */
#include "upgrade_entries.h"

#include <QHBoxLayout>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/small_views.h"
#include "upgrade_rules.h"

namespace mirrow::app {
namespace {

void openUpgrade(QWidget *context, std::optional<QVariantMap> parameters = std::nullopt)
{
    OpenRouteOptions options;
    options.params = std::move(parameters);
    openRoute(QStringLiteral("planUpgrade"), context, options);
}

}  // namespace

PlanUpgradePrompt::PlanUpgradePrompt(const Access &order, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("planUpgradePrompt"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The page reads these back through PlanUpgradeArgs::fromRouteParameters. An order with link 3
    // asks for 4 devices, and naming its own pid proposes the same plan instead of a longer one.
    const QVariantMap addDevice{{QStringLiteral("pid"), order.pid.value_or(QString())},
                                {QStringLiteral("devices"), int(order.link) + 1}};
    // The map is captured by value, because the order is only a reference and may be gone by the
    // time of the click.
    auto *add = new IconLabelButton(icons::kAdd, translate(QStringLiteral("add_device_btn")),
                                    [this, addDevice] { openUpgrade(this, addDevice); }, this);
    add->setObjectName(QStringLiteral("planUpgradeAddDevice"));
    auto *upgrade = new IconLabelButton(icons::kPremium, upgradeButtonText(), [this] { openUpgrade(this); }, this);
    upgrade->setObjectName(QStringLiteral("planUpgradeOpen"));
    // The two share the row: their labels are longer in some languages than the buttons' own measure.
    for (IconLabelButton *button : {add, upgrade}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
}

QWidget *buildPlanUpgradePrompt(const Access &order, const UserModel *users, QWidget *parent)
{
    // Callers must expect null here, also when there is no user store.
    if (!users || !upgradeOffered(order, users->user()))
        return nullptr;
    return new PlanUpgradePrompt(order, parent);
}

StoreUpgradeAction::StoreUpgradeAction(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("storeUpgradeAction"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new IconLabelButton(icons::kPremium, upgradeButtonText(), [this] { openUpgrade(this); }, this);
    m_button->setObjectName(QStringLiteral("storeUpgradeButton"));
    row->addWidget(m_button);
    hide();
    connect(&LocaleModel::instance(), &Listenable::changed, this, &StoreUpgradeAction::follow);
    // The stores are those of the view tree the bar is put into, which happens after it is built.
    QMetaObject::invokeMethod(
        this, [this] { attach(readStore<UserModel>(this), readStore<AccessModel>(this)); }, Qt::QueuedConnection);
}

void StoreUpgradeAction::attach(UserModel *users, AccessModel *accesses)
{
    m_users = users;
    m_accesses = accesses;
    // The unique connection lets attach run again with the same stores without calling follow
    // twice for each change.
    for (Listenable *store : std::initializer_list<Listenable *>{users, accesses})
        if (store)
            connect(store, &Listenable::changed, this, &StoreUpgradeAction::follow, Qt::UniqueConnection);
    follow();
}

// Also runs when the language changes, which is why the label is set again here even if the
// visibility stays the same.
void StoreUpgradeAction::follow()
{
    bool shown = false;
    // Without both stores the button stays hidden; one matching access is enough to show it.
    if (m_users && m_accesses)
        for (const Access &access : m_accesses->enabledAccesses())
            shown = shown || upgradeOffered(access, m_users->user());
    m_button->setText(upgradeButtonText());
    setVisible(shown);
}

}  // namespace mirrow::app
