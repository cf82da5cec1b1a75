#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace mirrow::app {

class CouponCard;
class StoreCreditItem;
class StoreCreditRedeemCard;
class UserModel;

// The coupon center's route parameters ("couponCenter" {tab, code}, "redeem" {code} on the second tab).
struct CouponCenterArgs {
    int tab = 0;
    std::optional<QString> code;

    static CouponCenterArgs fromRouteParameters(const QVariantMap &parameters);
};

// The signed-in user's coupons and store credits in two tabs. The lists are the account state's; they are
// asked for again whenever the signed-in user changes, and a guest is sent to the account-required dialog.
class CouponCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit CouponCenterPage(CouponCenterArgs args, QWidget *parent = nullptr);

    QTabBar *tabs() const { return m_tabs; }
    int currentTab() const;
    StoreCreditRedeemCard *redeemCard() const { return m_redeem; }
    QLabel *countPill() const { return m_count; }
    QList<CouponCard *> couponCards() const;
    QList<StoreCreditItem *> creditItems() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildCouponsTab();
    QWidget *buildCreditsTab();
    // At start and on every change of the account state: a new user's lists are fetched.
    void followUser();
    void fillCoupons();
    void fillCredits();
    void useCoupon(const QString &code);
    void openGiftPoster(const QVariant &card);

    CouponCenterArgs m_args;
    QPointer<UserModel> m_users;
    std::optional<QString> m_lastUid;
    bool m_started = false;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_views = nullptr;
    QVBoxLayout *m_coupons = nullptr;
    QVBoxLayout *m_credits = nullptr;
    StoreCreditRedeemCard *m_redeem = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_info = nullptr;
};

// Lets a store credit travel to the gift poster page as a route extra.
void registerStoreCreditRouteRecord();

}  // namespace mirrow::app
