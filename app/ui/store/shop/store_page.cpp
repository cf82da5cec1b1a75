/*
 * Builds the store page the first time it is shown, keeps its checkout bar in step with the page
 * state, and runs the checkout and the notices around it. A plan tapped in a list goes to
 * StorePageState, whose changed signal leads back to updateCheckoutBar, which marks the cards and
 * rewrites the prices; the bar holds no figures of its own. Notices from the store, the user and
 * the language models feed the same update or a new plan load. The opening sequence loads plans on
 * the side while it waits for the configuration, then shows the shop popup, then applies the
 * route's coupon. Much of this is coroutine work that may outlast the page, so code that needs the
 * page after a wait tests a QPointer first.
 */
#include "store_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "core/values/server_values.h"
#include "coupon_entry.h"
#include "plan_list.h"
#include "store/store_model.h"
#include "store_purchase_panel.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/small_views.h"
#include "ui/store/payment/checkout_reply.h"
#include "ui/store/payment/payment_method_sheet.h"
#include "ui/store/payment/payment_status_page.h"
#include "ui/store/store_purchases.h"
#include "ui/store/upgrade/upgrade_entries.h"

namespace mirrow::app {
namespace {

// Passed only by the page's opening load; the reload after a change of user kind leaves maxAge at
// its default.
constexpr auto kPlansMaxAge = std::chrono::seconds(10);
constexpr auto kConfigMaxAge = std::chrono::seconds(60);
constexpr int kDefaultExtraDevices = 20;
constexpr int kDefaultPopupLimit = 3;
constexpr int kNarrowWidth = 390;  // px: below it a discounted total shows only the final price
// Preference holding the count that onStoreTabTap compares with the limit and writes back after
// its dialog.
const QString kPopupCountKey = QStringLiteral("planDiffPopupCount");

// Reads a remote value as a whole number. Empty text, text that is no integer and a number outside
// int's range give the fallback; zero and negative numbers pass through as they are. With a
// fallback of 20, " 5 " gives 5 and "5.5" gives 20.
int configuredInteger(const QString &key, int fallback)
{
    bool ok = false;
    const int value = RemoteConfig::instance().text(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The colour goes in through the style sheet, so a caller that wants more styling has to append to
// styleSheet() instead of replacing it, as the notice bar does.
QLabel *barText(const QString &text, int pixelSize, bool bold, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(pixelSize, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    return label;
}

// The parameters are taken by value because callers detach this: the coroutine's frame then owns
// the token and options however soon the caller returns. The result of the load is dropped, since
// the store's own notices bring the page up to date.
QCoro::Task<> loadPlansOnSale(QPointer<StoreModel> store, QString token, PlanLoadOptions options)
{
    if (store)
        co_await store->loadPlans(QStringLiteral("buy"), token, options);
}

// The tour is asked for whether or not the load succeeded, as only the page's survival is tested.
// `tours` is held by reference across the wait, so it must outlive the load even when the page
// does not.
QCoro::Task<> loadPlansThenTour(QPointer<QWidget> page, QPointer<StoreModel> store, QString token,
                                PlanLoadOptions options, TourRequests &tours)
{
    co_await loadPlansOnSale(store, token, options);
    // The store's tour points at its plans, so it waits for them; a page that went shows none.
    if (page)
        tours.showProductTour(QStringLiteral("store"));
}

// The answer is not used here; the call only makes StorePurchases work it out.
QCoro::Task<> askStorePurchase(QPointer<StorePurchases> purchases)
{
    if (purchases)
        co_await purchases->canUseStorePurchase();
}

// The purchase panel waits on the store's availability, which a load asks only when it fetches: plans
// still fresh from the sign-in must not leave it connecting for good.
QCoro::Task<> askStoreAvailability(QPointer<StoreModel> store)
{
    // This tests whether there is an answer yet, not what it is: a store already known to be
    // unavailable holds false and is not asked again.
    if (store && !store->storeAvailable())
        co_await store->askStoreAvailability();
}

// Owns its link and options, so the launch can go on after showShopPopup, which detaches it, has
// finished.
QCoro::Task<> launchShopNotice(const Navigation *navigation, QString link, LaunchOptions options)
{
    co_await launchExternal(navigation, link, options);
}

// Null while the preferences are not ready, so callers must test the result before reading or
// writing.
std::shared_ptr<PreferencesStore> preferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

}  // namespace

namespace {

// The route's "showIAP", or on its own whether this build is sold through a platform store.
bool withStoreProducts(const StorePageArgs &args) { return args.showIAP.value_or(AppIdentity::isStoreBuild()); }

// The platform store's panel stands in for the plain lists only on a build sold through a platform store.
bool showsPlatformStore(const StorePageArgs &args) { return AppIdentity::isStoreBuild() && withStoreProducts(args); }

}  // namespace

// The page cannot reach the stores yet, so the state starts with empty services; it only keeps
// m_state from being null until the first show replaces it. The tours and config references are
// kept, not copied, and must outlive the page.
StorePage::StorePage(StorePageArgs args, TourRequests &tours, ConfigRefresh &config, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_tours(tours), m_config(config)
{
    setObjectName(QStringLiteral("StorePage"));
    m_state = new StorePageState(m_args, {}, this);
}

// Gathers what StorePageState needs from the page as callbacks, so the state itself knows no
// widgets. Call it only once the page is in the view tree, because readStore looks the store up
// from there. Callbacks that use the page hold a QPointer: after the page is gone, signedIn
// answers false and the dialogs are not opened.
StorePageState::Services StorePage::services()
{
    StorePageState::Services s;
    s.store = readStore<StoreModel>(this);
    QPointer<StorePage> self(this);
    s.signedIn = [self] { return self && self->m_users && self->m_users->isSignedIn(); };
    s.showAccountRequired = [self] {
        if (self)
            detach(showAccountRequiredDialog(self));
    };
    // Shared by pointer so that copies of the callback see one controller, and the hiding call
    // finds what the showing call made.
    auto overlay = std::make_shared<std::optional<LoadingOverlayController>>();
    s.overlay = [self, overlay](bool shown) {
        if (shown && self) {
            *overlay = newLoadingOverlayController();
            showLoadingOverlay(**overlay, self);
        } else if (!shown && *overlay) {
            // Hiding does not ask for the page, so an overlay shown before the page went is still
            // taken down. Hiding with nothing shown does nothing.
            dismissLoadingOverlay(**overlay);
            overlay->reset();
        }
    };
    s.checkoutReply = [self](const QJsonObject &reply, const QString &method) {
        if (self)
            handleCheckoutReply(reply.toVariantMap(), method, std::nullopt, self);
    };
    s.checkoutFailed = [self](const QString &message) {
        if (self)
            detach(showCheckoutFailedDialog(self, message));
    };
    // Read at each call, so a limit that arrives with a configuration refresh counts without
    // rebuilding the page.
    s.maxExtraDevices = [] { return configuredInteger(QStringLiteral("max_extra_devices"), kDefaultExtraDevices); };
    // Without a ready analytics service the checkout goes unlogged. The category carries the
    // plan's own device count and the variant the count passed in: a plan with link 3 logged for 5
    // devices gives "link-3" and "link-5". Amounts are minor units and are divided by 100, so 1250
    // is logged as 12.5.
    s.logCheckout = [](const QStringList &coupons, const Plan &plan, qint64 devices, MinorUnits total) {
        auto &locator = ServiceLocator::instance();
        if (!locator.isReady<AnalyticsService>())
            return;
        CheckoutItem item;
        item.currency = QStringLiteral("CNY");
        item.itemCategory = plan.type;
        item.itemCategory2 = QStringLiteral("link-") + QString::number(plan.link);
        item.itemId = plan.pid;
        item.itemName = plan.nameText();
        item.itemVariant = QStringLiteral("link-") + QString::number(devices);
        item.price = double(planPrice(plan)) / 100.0;
        // No coupons are sent as an absent value, not as empty text; "A" and "B" are sent as
        // "A,B".
        detach(locator.get<AnalyticsService>()->logCheckoutEvent(
            coupons.isEmpty() ? std::nullopt : std::optional(coupons.join(QLatin1Char(','))), {item},
            double(total) / 100.0, QStringLiteral("CNY")));
    };
    return s;
}

// Does the building that the constructor cannot, as the stores are found through the view tree. It
// runs once; later shows keep the widgets and the selection and only check the coupon again.
void StorePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) {
        // Back from a page above: a typed coupon is checked again for what the page shows now.
        if (!m_state->couponText().isEmpty())
            detach(m_state->validateStoreCoupon());
        return;
    }
    // Set before the building starts, so a further show event takes the short path above and
    // cannot build a second set of widgets.
    m_started = true;
    // The stores are in reach once the page is in the view tree.
    m_users = readStore<UserModel>(this);
    // The swap has to come before the lists and the checkout bar are made: CouponEntry is handed
    // the m_state pointer, and the changed signal is connected to this object, so a later swap
    // would leave both on a deleted state.
    delete m_state;
    m_state = new StorePageState(m_args, services(), this);
    StoreModel *store = readStore<StoreModel>(this);
    const Skin &skin = Skin::current();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Read while building only: the configuration refresh started at the end of this method does
    // not alter the bar.
    const QString notice = RemoteConfig::instance().text(QStringLiteral("shop_notice_bar"));
    if (!notice.isEmpty()) {
        QLabel *bar = barText(notice, 14, true, skin.textColour(), body);
        bar->setObjectName(QStringLiteral("storeNotice"));
        bar->setWordWrap(true);
        bar->setContentsMargins(12, 6, 12, 6);
        bar->setStyleSheet(bar->styleSheet() + QStringLiteral(" background: %1;").arg(cssColour(skin.values().tileFill)));
        column->addWidget(bar);
    }
    m_tabs = pageTabBar(skin, {translate(QStringLiteral("plan_regular")), translate(QStringLiteral("plan_vip"))}, body);
    m_tabs->setObjectName(QStringLiteral("storeTabs"));
    column->addWidget(m_tabs);
    m_loading = thinProgressBar(body);
    column->addWidget(m_loading);

    if (showsPlatformStore(m_args)) {
        // Sold through the platform's purchase store: its panel holds the lists (or says why it cannot).
        StorePurchasePanelArgs panelArgs;
        panelArgs.selectedPlan = m_state->selectedPlan();
        panelArgs.onSelect = [this](std::optional<Plan> plan) { m_state->selectStorePlan(std::move(plan)); };
        panelArgs.planId = m_args.id;
        panelArgs.planPid = m_args.pid;
        panelArgs.showTab = [this](int tab) { m_tabs->setCurrentIndex(tab); };
        m_panel = new StorePurchasePanel(store, m_users, readStore<StorePurchases>(this), std::move(panelArgs), body);
        // The lists are fetched from the panel so that updateCheckoutBar can mark the chosen card
        // the same way in both modes. The two pointers are set together, which is why it tests
        // only m_regular.
        m_regular = m_panel->planList(0);
        m_vip = m_panel->planList(1);
        column->addWidget(m_panel, 1);
        connect(m_tabs, &QTabBar::currentChanged, m_panel, &StorePurchasePanel::setCurrentTab);
    } else {
        m_lists = new QStackedWidget(body);
        // Both lists get autoSelect and the same preset plan, yet they do not compete:
        // PlanList::checkSelection returns at once in a list that is not visible. When a list
        // finds the preset plan on the other tab, showTab moves the tab bar, and its
        // currentChanged signal switches the list.
        const auto listInputs = [this](const char *type) {
            PlanListInputs inputs;
            inputs.planType = QString::fromLatin1(type);
            inputs.onSelect = [this](std::optional<Plan> plan) { m_state->selectStorePlan(std::move(plan)); };
            inputs.autoSelect = true;
            inputs.planId = m_args.id;
            inputs.planPid = m_args.pid;
            inputs.showTab = [this](int tab) { m_tabs->setCurrentIndex(tab); };
            return inputs;
        };
        m_regular = new PlanList(store, m_users, listInputs("regular"), m_lists);
        m_vip = new PlanList(store, m_users, listInputs("vip"), m_lists);
        // The order must match the tabs, as the tab index is used directly as the stack index: 0
        // regular, 1 VIP.
        m_lists->addWidget(m_regular);
        m_lists->addWidget(m_vip);
        column->addWidget(m_lists, 1);
        connect(m_tabs, &QTabBar::currentChanged, m_lists, &QStackedWidget::setCurrentIndex);
    }
    // tabBarClicked comes from the user's clicks only, so setCurrentIndex, whether for the route
    // or for a preset plan, does not bring up the dialog that explains the two kinds.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) { detach(onStoreTabTap(index)); });
    // Done after currentChanged is connected; set earlier, the bar would show the VIP tab above
    // the regular list.
    if (m_args.opensOnVip())
        m_tabs->setCurrentIndex(1);
    column->addWidget(buildCheckoutBar(body));

    PageFrameConfig config;
    config.body = body;
    config.titleText = translate(QStringLiteral("store_title"));
    config.actions = {new StoreUpgradeAction};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));

    connect(m_state, &StorePageState::changed, this, &StorePage::updateCheckoutBar);
    // The page outlives a change of language: every text it set once follows it.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &StorePage::retranslate);
    // The page can be built without a store; it then shows no progress and starts no load.
    if (store)
        connect(store, &Listenable::changed, this, [this, store] {
            m_loading->setVisible(store->loading());
            updateCheckoutBar();
        });
    if (m_users)
        connect(m_users, &Listenable::changed, this, &StorePage::refreshStorePlansForUser);
    m_loading->setVisible(store && store->loading());
    updateCheckoutBar();
    // Comes last because the coroutine runs at once up to its first wait: the signals are
    // connected and the widgets exist before any notice from its loads can arrive.
    detach(startStorePage());
}

// Creates the bar's widgets with empty value texts; updateCheckoutBar fills them and hides the
// whole bar while no plan is chosen. The device buttons only ask the state for a step and leave
// the shown number to the next update.
QWidget *StorePage::buildCheckoutBar(QWidget *parent)
{
    const Skin &skin = Skin::current();
    m_bar = new QWidget(parent);
    m_bar->setObjectName(QStringLiteral("storeCheckoutBar"));
    auto *column = new QVBoxLayout(m_bar);
    column->setContentsMargins(12, 8, 12, 12);

    auto *devices = new QHBoxLayout;
    m_devicesText = barText(QString(), 14, false, skin.textColour(), m_bar);
    devices->addWidget(m_devicesText);
    m_minus = new IconButton(icons::kRemove, 20, skin.accent(), m_bar);
    m_minus->setObjectName(QStringLiteral("storeDevicesMinus"));
    m_minus->setAccessibleName(translate(QStringLiteral("checkout_device_less"), QStringLiteral("Fewer devices")));
    connect(m_minus, &QToolButton::clicked, this, [this] { m_state->stepDevices(-1); });
    devices->addWidget(m_minus);
    m_devices = barText(QString(), 16, true, skin.textColour(), m_bar);
    m_devices->setObjectName(QStringLiteral("storeDevices"));
    devices->addWidget(m_devices);
    m_plus = new IconButton(icons::kAdd, 20, skin.accent(), m_bar);
    m_plus->setObjectName(QStringLiteral("storeDevicesPlus"));
    m_plus->setAccessibleName(translate(QStringLiteral("checkout_device_more"), QStringLiteral("More devices")));
    connect(m_plus, &QToolButton::clicked, this, [this] { m_state->stepDevices(+1); });
    devices->addWidget(m_plus);
    devices->addStretch(1);
    m_total = barText(QString(), 16, true, skin.accent(), m_bar);
    m_total->setObjectName(QStringLiteral("storeTotal"));
    devices->addWidget(m_total);
    m_listTotal = barText(QString(), 12, false, kFailureRed, m_bar);
    m_listTotal->setObjectName(QStringLiteral("storeListTotal"));
    QFont struck = m_listTotal->font();
    struck.setStrikeOut(true);
    m_listTotal->setFont(struck);
    devices->addWidget(m_listTotal);
    column->addLayout(devices);

    m_vipHint = barText(QString(), 12, false, skin.textColour(), m_bar);
    m_vipHint->setObjectName(QStringLiteral("storeVipHint"));
    m_vipHint->setWordWrap(true);
    column->addWidget(m_vipHint);

    auto *actions = new QHBoxLayout;
    // Decided once, while building. With the flag off m_coupon stays null, so every use of it
    // needs a test.
    if (parseFlag(RemoteConfig::instance().text(QStringLiteral("enable_coupon"), QStringLiteral("off")))) {
        m_coupon = new CouponEntry(m_state, m_bar);
        actions->addWidget(m_coupon);
    }
    actions->addStretch(1);
    m_checkout = new QPushButton(translate(QStringLiteral("checkout")), m_bar);
    m_checkout->setObjectName(QStringLiteral("storeCheckout"));
    m_checkout->setMinimumSize(120, 45);
    applyButtonStyle(m_checkout, ButtonStyleName::Compact);
    connect(m_checkout, &QPushButton::clicked, this, [this] { detach(onCheckoutTap()); });
    actions->addWidget(m_checkout);
    column->addLayout(actions);

    m_couponError = barText(QString(), 13, false, kFailureRed, m_bar);
    m_couponError->setObjectName(QStringLiteral("storeCouponError"));
    m_couponError->setWordWrap(true);
    column->addWidget(m_couponError);
    m_bonus = barText(QString(), 13, true, skin.textColour(), m_bar);
    m_bonus->setObjectName(QStringLiteral("storeBonusDays"));
    column->addWidget(m_bonus);
    return m_bar;
}

// Renews the texts that are set once while building. The title label belongs to PageFrame and is
// found by its object name, so a rename there would leave the title in the old language. Texts of
// the bar that depend on the plan are translated by the closing updateCheckoutBar. A new text set
// once in the build needs a line here too.
void StorePage::retranslate()
{
    if (m_tabs) {
        m_tabs->setTabText(0, translate(QStringLiteral("plan_regular")));
        m_tabs->setTabText(1, translate(QStringLiteral("plan_vip")));
    }
    if (auto *title = findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("store_title")));
    if (m_minus)
        m_minus->setAccessibleName(translate(QStringLiteral("checkout_device_less"), QStringLiteral("Fewer devices")));
    if (m_plus)
        m_plus->setAccessibleName(translate(QStringLiteral("checkout_device_more"), QStringLiteral("More devices")));
    if (m_checkout)
        m_checkout->setText(translate(QStringLiteral("checkout")));
    updateCheckoutBar();
}

// Rewrites the bar from the state and may be called at any time, including before the bar exists.
// It runs on changes of the state, the store and the language, so it should stay cheap and must
// not change the state it reads.
void StorePage::updateCheckoutBar()
{
    if (!m_bar)
        return;
    const std::optional<Plan> &plan = m_state->selectedPlan();
    m_bar->setVisible(plan.has_value());
    // Comes before the return for an absent plan, so that clearing the selection also takes the
    // mark off the cards.
    if (m_regular) {
        m_regular->setSelectedPlan(plan);
        m_vip->setSelectedPlan(plan);
    }
    if (!plan)
        return;
    const qint64 devices = m_state->devices();
    m_devicesText->setText(translate(devices == 1 ? QStringLiteral("checkout_device") : QStringLiteral("checkout_device_plural")));
    m_devices->setText(QString::number(devices));
    m_minus->setEnabled(m_state->canDecrease());
    m_plus->setEnabled(m_state->canIncrease());
    const QString total = formatPlanPrice(*plan, false, m_state->planTotal());
    // Present only when the price differs from the plain total by a discount the state has worked
    // out. With a plan total of 3000 and a final price of 2400, the bar shows 2400 as the total
    // and 3000 struck out; without a final price it shows 3000 alone.
    const std::optional<MinorUnits> final = m_state->finalPrice();
    m_total->setText(translate(QStringLiteral("checkout_total")) + QLatin1Char(' ') +
                     (final ? formatPlanPrice(*plan, false, *final) : total));
    // A discounted total shows the list price struck out beside it where there is room.
    m_listTotal->setText(total);
    // The limit itself counts as wide enough: a page 390 px wide shows the struck price, one of
    // 389 px does not.
    m_listTotal->setVisible(final.has_value() && width() >= kNarrowWidth);
    if (const std::optional<Plan> vip = m_state->suggestVipPlan()) {
        m_vipHint->setText(translate(QStringLiteral("vip_same_price_recommend"), std::nullopt,
                                     {{QStringLiteral("name"), vip->nameText()},
                                      {QStringLiteral("price"), formatPlanPrice(*vip)},
                                      {QStringLiteral("devices"), QString::number(vip->link)}}));
        m_vipHint->show();
    } else {
        m_vipHint->hide();
    }
    if (m_coupon)
        m_coupon->update();
    m_couponError->setVisible(m_state->couponErrorShown());
    m_couponError->setText(translate(m_state->couponMessage()));
    // Shows the days with the bonus and, in brackets, those of the plan itself: bonus days of 35
    // on a plan whose time is 43200 read "35  (30)", as 43200 / 1440 is 30.
    if (const std::optional<qint64> bonus = m_state->bonusDays()) {
        m_bonus->setText(translate(QStringLiteral("days")) + QLatin1Char(' ') + QString::number(*bonus) +
                         QStringLiteral("  (") + QString::number(plan->time / 1440) + QLatin1Char(')'));
        m_bonus->show();
    } else {
        m_bonus->hide();
    }
}

// Starts the plan load and the store questions without waiting for them, so slow plans do not hold
// up the popup. Only the configuration is awaited, because the popup's text and link are read from
// it.
QCoro::Task<> StorePage::startStorePage()
{
    QPointer<StorePage> self(this);
    // Kept apart from the page, which may go while the plans load.
    ConfigRefresh &configuration = m_config;
    // Recorded before the first load, so that refreshStorePlansForUser reloads only for a kind
    // other than the one these plans were asked for.
    m_userKind = m_users ? m_users->userKind() : QString();
    if (StoreModel *store = readStore<StoreModel>(this)) {
        const QString token = m_users && m_users->user() ? m_users->user()->token : QString();
        PlanLoadOptions options;
        options.withStoreProducts = withStoreProducts(m_args);
        options.maxAge = kPlansMaxAge;
        detach(loadPlansThenTour(self.data(), store, token, options, m_tours));
    }
    // Whether plans with a platform-store product go through that store (never where it has none).
    detach(askStorePurchase(readStore<StorePurchases>(this)));
    if (showsPlatformStore(m_args))
        detach(askStoreAvailability(readStore<StoreModel>(this)));
    RefreshConfigOptions config;
    config.maxAge = kConfigMaxAge;
    co_await configuration.refresh(config);
    if (!self)
        co_return;
    co_await showShopPopup();
}

// Shows the configured notice, if there is one, and then applies the route's coupon. The coupon
// waits until the dialog is answered, and is left out if the page goes in the meantime.
QCoro::Task<> StorePage::showShopPopup()
{
    QPointer<StorePage> self(this);
    const QString popup = RemoteConfig::instance().text(QStringLiteral("shop_popup"));
    if (!popup.isEmpty()) {
        const QString link = RemoteConfig::instance().text(QStringLiteral("shop_popup_link"));
        // Without a link the check is skipped and nothing is awaited. A link that cannot be opened
        // is treated like no link: the dialog then has only its dismissing button.
        const bool opens = !link.isEmpty() && co_await canOpenLink(link);
        if (!self)
            co_return;
        AppDialogConfig config;
        config.title = translate(QStringLiteral("notice_store_title"));
        config.message = popup;
        config.buttonLabel = translate(opens ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss"));
        // With a link the main button follows it, so the close icon is there to decline; without
        // one the button itself closes the dialog.
        config.showCloseIcon = opens;
        const QVariant answer = co_await showAppDialog(self, std::move(config));
        if (!self)
            co_return;
        if (opens && answer.toBool()) {
            LaunchOptions options;
            options.type = QStringLiteral("launch_url_shop_notice");
            options.trust = LinkTrust::Service;
            // Detached, so the coupon below does not wait for the link to open.
            detach(launchShopNotice(navigationOf(self), link, options));
        }
    }
    co_await m_state->applyRouteCoupon();
}

// The user model reports every change of its own, while plans are loaded again only when the user
// kind differs, for instance after signing in with an account of another kind.
void StorePage::refreshStorePlansForUser()
{
    if (!m_users)
        return;
    const QString kind = m_users->userKind();
    if (kind == m_userKind)
        return;
    // Stored before the load starts, so further notices during the load do not start another for
    // the same kind.
    m_userKind = kind;
    if (StoreModel *store = readStore<StoreModel>(this)) {
        const QString token = m_users->user() ? m_users->user()->token : QString();
        PlanLoadOptions options;
        options.withStoreProducts = withStoreProducts(m_args);
        detach(loadPlansOnSale(store, token, options));
    }
}

// Takes one of two ways to checkoutStorePlan. A free total asks for a confirmation and passes
// "free" as the method; any other total asks for a payment method first. Closing either dialog
// without agreeing leaves the selection as it was.
QCoro::Task<> StorePage::onCheckoutTap()
{
    QPointer<StorePage> self(this);
    if (!m_state->selectedPlan())
        co_return;
    if (m_state->isFree()) {
        AppDialogConfig config;
        config.title = translate(QStringLiteral("free_checkout_popup_title"));
        config.message = translate(QStringLiteral("free_checkout_popup_msg"));
        config.buttonLabel = translate(QStringLiteral("free_checkout_popup_btn"));
        config.showCloseIcon = true;
        const QVariant answer = co_await showAppDialog(this, std::move(config));
        if (self && answer.toBool())
            co_await m_state->checkoutStorePlan(QStringLiteral("free"));
        co_return;
    }
    const std::optional<QString> method = co_await choosePaymentMethod(this);
    // The page is tested before m_state is used, since the state is its child and goes with it. An
    // absent method means that none was chosen.
    if (!self || !method)
        co_return;
    detach(logAnalyticsEvent(QStringLiteral("payment_selected")));
    co_await m_state->checkoutStorePlan(*method);
}

// Offers the regular and VIP comparison when a tab is clicked, for as long as showsVipDialog
// allows it from the tab, the stored count and the limit. Without preferences the count reads as 0
// and nothing is stored afterwards.
QCoro::Task<> StorePage::onStoreTabTap(int index)
{
    QPointer<StorePage> self(this);
    std::shared_ptr<PreferencesStore> prefs = preferences();
    const qint64 shown = prefs ? prefs->prefsGetInt(kPopupCountKey).value_or(0) : 0;
    const qint64 limit = configuredInteger(QStringLiteral("popup_display_limit"), kDefaultPopupLimit);
    if (!StorePageState::showsVipDialog(index, shown, limit))
        co_return;
    bool notShowAgain = false;
    AppDialogConfig config;
    config.icon = new IconView(icons::kPremium, 60, Skin::current().accent());
    config.title = translate(QStringLiteral("regular_vs_vip_title"));
    config.message = translate(QStringLiteral("regular_vs_vip_body"));
    config.checkboxValue = false;
    config.checkboxLabel = translate(QStringLiteral("not_show_again"));
    // Capturing the local by reference works because the coroutine's frame, which holds it, stays
    // alive while the dialog is awaited. Detaching the dialog instead would leave the callback
    // with a dangling reference.
    config.onCheckboxChanged = [&notShowAgain](bool ticked) { notShowAgain = ticked; };
    co_await showAppDialog(this, std::move(config));
    // Needs no page: the coroutine holds its own share of the preferences and the new count comes
    // from a static function, so the answer is kept even if the page went while the dialog was
    // open.
    if (prefs)
        co_await prefs->prefsSetInt(kPopupCountKey, StorePageState::vipDialogCountAfter(shown, limit, notShowAgain));
}

}  // namespace mirrow::app
