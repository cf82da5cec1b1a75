#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/store/coupons/store_credit_redemption.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirrow::app {

// The form where a signed-in user types a store-credit (gift card) code and redeems it. A code arrives
// with the route, or from a copied gift link in the launch parameters; either way it is only put into the
// field, and nothing is sent until the user presses the button.
class StoreCreditRedeemCard : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<bool()> signedIn;
        // The signed-in user's type ("free" without one).
        std::function<QString()> userType;
        std::function<void()> showAccountRequired;
        // Redeems the code for the signed-in user and reports through the callbacks.
        std::function<QCoro::Task<>(QString code, RedeemStoreCreditCallbacks callbacks)> redeem;
    };

    StoreCreditRedeemCard(std::optional<QString> code, Services services, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_field; }
    QPushButton *redeemButton() const { return m_button; }
    QLabel *description() const { return m_description; }
    bool redeeming() const { return m_redeeming; }

    // The button's and the field's submit: guest, forbidden characters and a redemption already running
    // are checked in that order before anything is sent.
    QCoro::Task<> redeemStoreCreditCode();
    // Follows the account and the language: the description shows for paying and regular users.
    void refreshTexts();

private:
    // Without a given code, a gift link copied before the app was opened fills the field: its "sc" when
    // the link names its giver ("u") too.
    QCoro::Task<> prefillFromLaunchParams();

    Services m_services;
    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_button = nullptr;
    bool m_redeeming = false;
};

// The dialog of a redemption that failed: "redeem_failed" in red over the message, with the skin's
// failure icon.
QCoro::Task<> redeemFailedDialog(QWidget *context, QString message);

}  // namespace mirrow::app
