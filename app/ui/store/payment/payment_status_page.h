#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace mirrow::app {

class Navigation;

// The end of every payment road: whether the money arrived, the way to the account's plans and, when it did
// not, the payment inquiry link once the system says it can open it.
class PaymentStatusPage : public QWidget {
    Q_OBJECT
public:
    // `status` "success", "pending" or none (not received); `success` wins over the status when given.
    PaymentStatusPage(std::optional<QString> status, std::optional<QString> link, std::optional<bool> success,
                      QWidget *parent = nullptr);

    bool succeeded() const { return m_succeeded; }
    // The inquiry button; null until the link is known to open.
    QPushButton *inquiryButton() const { return m_inquiry; }

private:
    QWidget *buildBody();
    void showInquiryButton();

    QString m_status;
    std::optional<QString> m_link;
    bool m_succeeded = false;
    QWidget *m_column = nullptr;
    QPushButton *m_inquiry = nullptr;
};

// Runs `then` once the system says it can open `link`, while `owner` is still there.
QCoro::Task<> whenLinkOpens(QPointer<QObject> owner, QString link, std::function<void()> then);
// Opens the payment inquiry link as configured, logging "launch_url_payment_inquiry".
QCoro::Task<> openInquiry(const Navigation *navigation, QString link);

// The first translated key of "payment_<status><suffix>" and "payment_not_receive<suffix>".
QString paymentStatusText(const QString &status, const QString &suffix);

}  // namespace mirrow::app
