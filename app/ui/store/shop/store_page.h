#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "store_page_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

#include "config/config_refresh.h"

namespace mirrow::app {

class CouponEntry;
class PlanList;
class StorePurchasePanel;
class TourRequests;
class UserModel;

// The page of the route "store": the regular and VIP plans in two tabs, the devices of the order, a coupon
// and the checkout into the payment sheet (or the free-order dialog) and on to the pending page.
class StorePage : public QWidget {
    Q_OBJECT
public:
    // `tours` shows its tour once its plans are loaded.
    StorePage(StorePageArgs args, TourRequests &tours, ConfigRefresh &config, QWidget *parent = nullptr);

    StorePageState *state() const { return m_state; }
    PlanList *planList(int tab) const { return tab == 1 ? m_vip : m_regular; }
    QTabBar *tabs() const { return m_tabs; }
    QPushButton *checkoutButton() const { return m_checkout; }
    QWidget *checkoutBar() const { return m_bar; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *listTotalLabel() const { return m_listTotal; }
    QLabel *devicesLabel() const { return m_devices; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    CouponEntry *couponEntry() const { return m_coupon; }
    StorePurchasePanel *purchasePanel() const { return m_panel; }

    // The checkout button's work: the free-order dialog for an amount of 0, else the payment sheet.
    QCoro::Task<> onCheckoutTap();
    QCoro::Task<> onStoreTabTap(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    StorePageState::Services services();
    QWidget *buildCheckoutBar(QWidget *parent);
    void updateCheckoutBar();
    void retranslate();
    QCoro::Task<> startStorePage();
    QCoro::Task<> showShopPopup();
    void refreshStorePlansForUser();

    StorePageArgs m_args;
    TourRequests &m_tours;
    ConfigRefresh &m_config;
    StorePageState *m_state = nullptr;
    UserModel *m_users = nullptr;
    QString m_userKind;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_lists = nullptr;
    PlanList *m_regular = nullptr;
    PlanList *m_vip = nullptr;
    // Only in platform-store mode ("showIAP"), in place of the two lists' own stack.
    StorePurchasePanel *m_panel = nullptr;
    QProgressBar *m_loading = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_devicesText = nullptr;
    QLabel *m_devices = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_listTotal = nullptr;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
    QLabel *m_vipHint = nullptr;
    CouponEntry *m_coupon = nullptr;
    QPushButton *m_checkout = nullptr;
    QLabel *m_couponError = nullptr;
    QLabel *m_bonus = nullptr;
    bool m_started = false;
};

}  // namespace mirrow::app
