#pragma once

#include <QVariantMap>
#include <QWidget>

#include "store_credit_poster.h"

class QLabel;

namespace mirrow::app {

class QrCodeView;

// The page of the route "giftCode" until the full poster page replaces it: the store-credit poster's
// inputs drawn plainly in a page frame (message, sender, code, state and the QR code of the link).
class GiftCodePreviewPage : public QWidget {
    Q_OBJECT
public:
    // The route's parameters: "card" (a StoreCredit), "card_no" and "gift_link".
    explicit GiftCodePreviewPage(QVariantMap parameters, QWidget *parent = nullptr);

    const PosterViewInputs &poster() const { return m_poster; }
    QrCodeView *qrCode() const { return m_qr; }
    QLabel *stateLabel() const { return m_state; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();

    QVariantMap m_parameters;
    PosterViewInputs m_poster;
    bool m_started = false;
    QrCodeView *m_qr = nullptr;
    QLabel *m_state = nullptr;
};

}  // namespace mirrow::app
