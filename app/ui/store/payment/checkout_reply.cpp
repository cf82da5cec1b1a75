/*
 * Takes the service's answer to a checkout and carries the user on to paying. The reply is first
 * reduced to a plain step, with no side effects, and only then acted on: the payment address is
 * opened or, in QR mode, just logged, and the pending page follows. Analytics gets a shortened
 * address, while the browser and the pending page work with the full one. The shared failure
 * dialog and the parsing of configured payment methods are kept here as well.
 */
#include "checkout_reply.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// An analytics value keeps no more of an address that is no URL.
constexpr int kShortAddressLength = 20;

QString replyText(const QVariant &value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

}  // namespace

// Keeps scheme, host and path, and drops the query, fragment, user info and port, so order details
// in a query stay out of analytics. Text without a scheme is simply cut.
QString shortPaymentAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return url.scheme() + QStringLiteral("://") + url.host() + url.path();
    return address.left(kShortAddressLength);
}

QCoro::Task<> openPaymentAddress(const Navigation *navigation, QString address, QString shortAddress)
{
    OpenLinkOptions options;
    options.raw = true;
    options.type = QStringLiteral("launch_url_payment_link");
    options.trust = LinkTrust::Service;
    options.eventParams = {{"url", shortAddress}};
    co_await openLink(navigation, std::move(address), std::move(options));
}

CheckoutStep checkoutStep(const QVariantMap &reply, const QString &method, const std::optional<QString> &fromOid)
{
    CheckoutStep step;
    // Without an address there is nothing to pay with: the pending page would wait on nothing, so the checkout
    // ends where it is, whether or not the service created an order.
    if (!reply.contains(QStringLiteral("payurl")) || reply.value(QStringLiteral("payurl")).isNull())
        return step;
    // Reached only with a non-null address; the early return above leaves the step as an ended
    // one.
    step.ends = false;
    // Works on a copy so that the method can be filled in. A method named by the reply wins, and
    // the caller's choice only replaces a missing or null one.
    QVariantMap payment = reply;
    if (!payment.contains(QStringLiteral("method")) || payment.value(QStringLiteral("method")).isNull())
        payment.insert(QStringLiteral("method"), method);
    step.address = replyText(reply.value(QStringLiteral("payurl")));
    // Letter case does not matter: "QRCode" counts as well.
    step.qrMode = replyText(reply.value(QStringLiteral("mode"))).toLower() == QLatin1String("qrcode");
    step.shortAddress = shortPaymentAddress(step.address);
    step.pendingParameters = {{"payment", payment}, {"qrcode", step.qrMode}};
    if (fromOid)
        step.pendingParameters.insert(QStringLiteral("fromOid"), *fromOid);
    // An order id passed in does two things: it travels to the pending page and makes that page
    // replace the current one.
    step.replaceTop = fromOid.has_value();
    return step;
}

void handleCheckoutReply(const QVariantMap &reply, const QString &method, const std::optional<QString> &fromOid,
                         QWidget *context)
{
    const CheckoutStep step = checkoutStep(reply, method, fromOid);
    if (step.ends)
        return;
    // In QR mode no link is opened. Both calls are detached, so the pending page does not wait for
    // them.
    if (step.qrMode)
        detach(logAnalyticsEvent(QStringLiteral("payment_link"), {{"url", step.shortAddress}}));
    else
        detach(openPaymentAddress(navigationOf(context), step.address, step.shortAddress));
    OpenRouteOptions options;
    options.params = step.pendingParameters;
    options.replaceTop = step.replaceTop;
    openRoute(QStringLiteral("paymentPending"), context, options);
}

QCoro::Task<> showCheckoutFailedDialog(QWidget *context, QString message)
{
    co_await showStoreFailureDialog(context, translate(QStringLiteral("checkout_failed")), std::move(message));
}

// Serves failed checkouts and failed redemptions, which differ only in title and message.
QCoro::Task<> showStoreFailureDialog(QWidget *context, QString title, QString message)
{
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = std::move(title);
    config.titleColor = kFailureRed;
    config.message = std::move(message);
    co_await showAppDialog(context, std::move(config));
}

// "CreditCard | |bank" gives "creditcard" and "bank": empty pieces are dropped, while order and
// duplicates are kept.
QStringList paymentMethodsFrom(const QString &configured)
{
    QStringList methods;
    for (const QString &piece : configured.toLower().split(QLatin1Char('|'))) {
        const QString method = piece.trimmed();
        if (!method.isEmpty())
            methods.append(method);
    }
    return methods;
}

// Expects a lower-case name, as paymentMethodsFrom returns it. "Bank", "a/b" and an empty name
// give no image, which keeps path characters out of the image name.
std::optional<QString> paymentMethodImage(const QString &method)
{
    static const QRegularExpression safeName(QStringLiteral("^[a-z0-9_-]+$"));
    if (!safeName.match(method).hasMatch())
        return std::nullopt;
    return method == QLatin1String("creditcard") ? QStringLiteral("card") : method;
}

}  // namespace mirrow::app
