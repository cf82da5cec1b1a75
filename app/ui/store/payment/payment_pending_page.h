#pragma once

#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "pending_payment.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class OrderPolling;

// Shown while the service waits for the money: how to pay with the chosen method, the QR code of the address
// or a spinner, a stablecoin's amount and address, the countdown, the inquiry link and, for an upgrade, the
// two plans with a cancel button. Its poller replaces it by "paymentStatus" with the result.
class PaymentPendingPage : public QWidget {
    Q_OBJECT
public:
    // `parameters` as the "paymentPending" route reads them; `services` drive the poller (the running app
    // passes appPollingServices of this page's stores).
    PaymentPendingPage(const QVariantMap &parameters, QWidget *parent = nullptr);
    PaymentPendingPage(const QVariantMap &parameters, OrderPolling::Services services, QWidget *parent = nullptr);
    ~PaymentPendingPage() override;

    OrderPolling *polling() const { return m_polling; }
    const PendingPayment &payment() const;
    QLabel *countdown() const { return m_countdown; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *inquiryButton() const { return m_inquiry; }

    // The instruction text for `suffix` ("_title", "_inst_alert", …) in this page's method and mode.
    QString instruction(const QString &suffix) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    OrderPolling::Services appPollingServices();
    void build();
    QWidget *upgradeSection(QWidget *parent);
    QWidget *stablecoinSection(QWidget *parent);
    // A button that opens a web payment's page again; none for any other payment.
    QPushButton *reopenButton(QWidget *parent);
    void updateCountdown();
    void showInquiryButton();
    QCoro::Task<> cancelUpgrade();
    void leaveWith(const QVariantMap &statusParameters);

    OrderPolling *m_polling = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_countdown = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_inquiry = nullptr;
    bool m_firstShow = true;
};

// Whole millionths of a coin as the shortest decimal that reads back the same, ".0" kept: 12.5, 12.0.
QString stablecoinAmountText(qint64 millionths);
// H:MM:SS, hours not padded; 0:00:00 for a past deadline.
QString countdownText(qint64 remainingMs);
// True for a non-empty text with more than one line break followed directly by a digit.
bool isNumberedText(const QString &text);

}  // namespace mirrow::app
