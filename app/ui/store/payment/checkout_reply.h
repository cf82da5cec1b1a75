#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

class Navigation;

// What a pay reply leads to: the address to open (or to show as a QR code) and the pending page.
struct CheckoutStep {
    // Nothing follows: the reply holds no payment address.
    bool ends = true;
    // The payment address.
    QString address;
    bool qrMode = false;
    // The address as analytics may see it: scheme, host and path, never the query.
    QString shortAddress;
    // The extra map of "paymentPending".
    QVariantMap pendingParameters;
    // With an upgraded order the pending page replaces the current page.
    bool replaceTop = false;
};

// The step for a pay reply of `method`, upgrading `fromOid` when given.
CheckoutStep checkoutStep(const QVariantMap &reply, const QString &method, const std::optional<QString> &fromOid);
// scheme://host/path of an address that parses as a URL with a scheme, else its first 20 characters.
QString shortPaymentAddress(const QString &address);
// Opens a payment address of the service as it was sent (no placeholder filled), with the trust of the
// service's own texts, and logs it under its short form, through `navigation`.
QCoro::Task<> openPaymentAddress(const Navigation *navigation, QString address, QString shortAddress);

// Ends a checkout: opens the address in the browser (unless it is a QR payment) and the pending page over
// `context`. The address opens as the service sent it, with no placeholder filled.
void handleCheckoutReply(const QVariantMap &reply, const QString &method, const std::optional<QString> &fromOid,
                         QWidget *context);

// Tells why an order could not be created: the skin's failure picture, "checkout_failed" in red and the
// message (none when empty). Completes when it is closed.
QCoro::Task<> showCheckoutFailedDialog(QWidget *context, QString message);
// The store's failure dialog: `title` in red over the message, with the skin's failure icon.
QCoro::Task<> showStoreFailureDialog(QWidget *context, QString title, QString message);

// The methods a configuration text offers ("a|b"): lower case, trimmed, empty pieces dropped.
QStringList paymentMethodsFrom(const QString &configured);
// The picture a method's tile shows ("card" for "creditcard"); none for a method whose name is no safe
// file name, which shows the fallback icon.
std::optional<QString> paymentMethodImage(const QString &method);

}  // namespace mirrow::app
