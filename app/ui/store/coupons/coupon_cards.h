#pragma once

#include <QFrame>
#include <functional>

#include "api/session/per_user_records.h"

class QLabel;
class QPushButton;

namespace mirrow::app {

// One coupon of the coupon center: the discount in an accent box, the code, description, minimum spend
// and date, and a button that takes an unused coupon to the store; a used one is drawn at half opacity
// with a badge instead of the button.
class CouponCard : public QFrame {
    Q_OBJECT
public:
    CouponCard(const Coupon &coupon, std::function<void(const QString &code)> useCoupon, QWidget *parent = nullptr);

    const Coupon &coupon() const { return m_coupon; }
    QLabel *discountLabel() const { return m_discount; }
    QPushButton *useButton() const { return m_use; }
    QLabel *usedBadge() const { return m_used; }

private:
    Coupon m_coupon;
    QLabel *m_discount = nullptr;
    QPushButton *m_use = nullptr;
    QLabel *m_used = nullptr;
};

// One store credit (gift card): its number, plan, a state pill and date. Marked with an accent border
// while the pointer is over it or it holds the keyboard focus; a tap, Enter or Space opens its poster.
class StoreCreditItem : public QFrame {
    Q_OBJECT
public:
    StoreCreditItem(const StoreCredit &credit, std::function<void(const StoreCredit &)> openGiftPoster,
                    QWidget *parent = nullptr);

    const StoreCredit &credit() const { return m_credit; }
    QLabel *statusPill() const { return m_status; }
    bool marked() const { return m_hovered || hasFocus(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    StoreCredit m_credit;
    std::function<void(const StoreCredit &)> m_open;
    QLabel *m_status = nullptr;
    bool m_hovered = false;
};

}  // namespace mirrow::app
