/*
 * Shows a payment that is waiting to be completed and follows it until it is settled, cancelled or
 * left. The constructors turn the route's parameters into a PendingPayment held by OrderPolling,
 * and build() lays out the parts that payment calls for before it starts the polling. From then on
 * the polling drives the page: remainingChanged refreshes the countdown and finished makes
 * leaveWith() replace the page with the status page. Store and network work runs in detached
 * coroutines that can outlive the page, so they hold it or the stores through QPointer and check
 * before use.
 */
#include "payment_pending_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "checkout_reply.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "core/timing/second_countdown.h"
#include "core/values/byte_size.h"
#include "core/values/html_check.h"
#include "payment_status_page.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/qr_code_view.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::app {
namespace {

constexpr int kQrSide = 200;          // px, at most
constexpr int kPadding = 20;          // px, around the column
constexpr int kGap = 14;              // px, between the parts
constexpr int kAmountSize = 32;       // px
constexpr int kCountdownSize = 28;    // px
constexpr int kTextSize = 15;         // px
constexpr int kHeadingSize = 16;      // px
constexpr int kSpinnerDiameter = 40;  // px
constexpr int kUnitLift = 6;          // px
// The values are read as AARRGGBB, so the leading FF makes both colours opaque.
const QColor kWarningText = QColor::fromRgba(0xFF8D6E00);
const QColor kWarningBox = QColor::fromRgba(0xFFFFF8E1);

// An invalid colour sets no style sheet and leaves the label its inherited colour.
QLabel *textLabel(const QString &text, int pixelSize, bool bold, const QColor &colour, QWidget *parent,
                   Qt::Alignment align = Qt::AlignHCenter)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setFont(textFont(pixelSize, bold));
    if (colour.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    return label;
}

// An instruction from the translations. The service's translators may write one as a fragment of HTML
// (links, emphasis), which goes to the app's rich-text view; a plain one reads as written, numbered steps
// from the left and everything else centred.
QWidget *instructionView(const QString &text, bool bold, const QColor &colour, QWidget *parent)
{
    if (containsHtml(text)) {
        auto *view = new HtmlContentView(parent);
        view->setProperty("html", true);
        view->setFont(textFont(kTextSize, bold));
        if (colour.isValid())
            view->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
        view->setAlignment(Qt::AlignHCenter);
        view->setHtml(text);
        return view;
    }
    return textLabel(text, kTextSize, bold, colour, parent, isNumberedText(text) ? Qt::AlignLeft : Qt::AlignHCenter);
}

// One line such as "name, devices, data". A link of exactly 1 takes the singular text and any
// other number the plural; a negative flow means unlimited data, while 0 is still formatted as a
// size.
QString orderRow(const Access &order)
{
    const QString devices = translate(order.link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                                      std::nullopt, {{QStringLiteral("count"), QString::number(order.link)}});
    const QString data = order.flow < 0 ? translate(QStringLiteral("unlimited"))
                                        : formatByteSize(double(order.flow));
    return order.nameText() + QStringLiteral(", ") + devices + QStringLiteral(", ") +
           translate(QStringLiteral("plan_data"), std::nullopt, {{QStringLiteral("data"), data}});
}

// The pointers are taken by value because the coroutine can outlive its caller and the stores. The
// token is copied before the user refresh starts, so a change of user during that refresh does not
// affect the access request. The user refresh is detached and not waited for; only the access
// refresh is awaited. Without a user the token is an empty optional.
QCoro::Task<> refreshAfterPayment(QPointer<UserModel> users, QPointer<AccessModel> accesses)
{
    const std::optional<QString> token = users && users->user() ? std::optional(users->user()->token) : std::nullopt;
    if (users)
        detach(users->refreshUser());
    if (accesses)
        co_await accesses->refreshAccesses(token);
}

}  // namespace

// Takes millionths of a coin and writes the shortest exact-looking number with at least one
// decimal: 12500000 gives "12.5" and 5000000 gives "5", which becomes "5.0". A number written with
// an exponent is left alone, since ".0" after the exponent would break it.
QString stablecoinAmountText(qint64 millionths)
{
    QString text = QString::number(double(millionths) / 1'000'000.0, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Hours are neither padded nor wrapped at a day, minutes and seconds take two digits: 3725 seconds
// read 1:02:05 and 90000 read 25:00:00.
QString countdownText(qint64 remainingMs)
{
    // The second that has begun, as every countdown of the app reads it: 0:10:00 right at the start.
    const qint64 seconds = SecondCountdown::secondsFor(remainingMs);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Tells numbered steps from running text, for the alignment. Only digits right after a line break
// count, so the first line never does, and two are needed: "Steps:\n1. Open\n2. Pay" has two and
// is numbered, while a text with a single such line stays centred.
bool isNumberedText(const QString &text)
{
    static const QRegularExpression numberedLine(QStringLiteral("\n\\d"));
    if (text.isEmpty())
        return false;
    int count = 0;
    for (auto it = numberedLine.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count > 1;
}

PaymentPendingPage::PaymentPendingPage(const QVariantMap &parameters, QWidget *parent) : QWidget(parent)
{
    // OrderPolling is a child of the page and owns the payment, so it has to exist before build(),
    // which reads the payment through it.
    m_polling = new OrderPolling(initPaymentPendingPage(parameters, QDateTime::currentMSecsSinceEpoch()),
                                 appPollingServices(), this);
    build();
}

PaymentPendingPage::PaymentPendingPage(const QVariantMap &parameters, OrderPolling::Services services, QWidget *parent)
    : QWidget(parent)
{
    m_polling = new OrderPolling(initPaymentPendingPage(parameters, services.now ? services.now() : 0),
                                 std::move(services), this);
    build();
}

PaymentPendingPage::~PaymentPendingPage()
{
    // The page went: no query runs for it and no answer replaces anything.
    m_polling->stop();
}

const PendingPayment &PaymentPendingPage::payment() const { return m_polling->payment(); }

OrderPolling::Services PaymentPendingPage::appPollingServices()
{
    OrderPolling::Services services;
    services.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The stores are looked up when asked: the page is in the view tree by then.
    QPointer<PaymentPendingPage> self(this);
    // The captured pointer is read only before the co_await. Captures live in the lambda object
    // and not in the coroutine's frame, so code added after the co_await should use parameters or
    // locals such as oid and token.
    services.fetchOrder = [self](QString oid) -> QCoro::Task<QMap<QString, Access>> {
        AccessModel *accesses = self ? readStore<AccessModel>(self) : nullptr;
        UserModel *users = self ? readStore<UserModel>(self) : nullptr;
        // Without an access store the answer is an empty map.
        if (!accesses)
            co_return {};
        // Here a missing user gives an empty token, unlike refreshAfterPayment(), which passes no
        // token at all.
        const std::optional<QString> token =
            users && users->user() ? std::optional(users->user()->token) : std::optional<QString>(QString());
        co_return co_await accesses->fetchOrderAccess(oid, token);
    };
    // The stores are looked up while the page still exists and then passed on as guarded pointers,
    // so the refresh can go on after the page has been replaced.
    services.refreshAfterPayment = [self] {
        if (self)
            detach(refreshAfterPayment(readStore<UserModel>(self), readStore<AccessModel>(self)));
    };
    services.logEvent = [](QString event, QVariantMap params) { detach(logAnalyticsEvent(event, params)); };
    services.logAttribution = [](QVariantMap params) { detach(logAttributionEvent(params)); };
    return services;
}

// Looks for the most specific text first. For the method "usdt" and a mode m, "_inst_desc" tries
// payment_usdt_m_inst_desc and then payment_usdt_inst_desc; "_title" falls back to payment_m_title
// instead, a title shared by the methods of that mode. A payment without a method uses "null" in
// the keys. The last resort is an empty text, on which build() leaves the instruction out.
QString PaymentPendingPage::instruction(const QString &suffix) const
{
    const QString method = payment().method.value_or(QStringLiteral("null"));
    const QString mode = payment().mode();
    const QString lead = QStringLiteral("payment_") + method + QLatin1Char('_');
    if (suffix == QLatin1String("_title"))
        return translateFirst({lead + mode + suffix, QStringLiteral("payment_") + mode + suffix}, QString());
    // The lead already ends in an underscore, so the one at the start of the suffix is cut off.
    return translateFirst({lead + mode + suffix, lead + suffix.mid(1)}, QString());
}

void PaymentPendingPage::build()
{
    setObjectName(QStringLiteral("PaymentPendingPage"));
    const Skin &skin = Skin::current();
    const PendingPayment &pay = payment();

    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(kGap);
    // A plain payment is centred between this stretch and the closing one; with an upgrade the
    // column starts at the top with the orders.
    if (!pay.currentOrder)
        m_column->addStretch(1);
    else
        m_column->addWidget(upgradeSection(content));

    if (const QString alert = instruction(QStringLiteral("_inst_alert")); !alert.isEmpty()) {
        // For a plain alert the style sheet set below replaces the one from textLabel(), which is
        // why it names the text colour again.
        QWidget *view = instructionView(alert, false, kWarningText, content);
        view->setObjectName(QStringLiteral("paymentAlert"));
        // A plain alert stands on a pale box; a fragment of HTML brings its own look.
        if (qobject_cast<QLabel *>(view))
            view->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 8px;")
                                    .arg(cssColour(kWarningText), cssColour(kWarningBox)));
        m_column->addWidget(view);
    }
    if (const QString headnote = instruction(QStringLiteral("_inst_headnote")); !headnote.isEmpty())
        m_column->addWidget(instructionView(headnote, true, skin.textColour(), content));
    if (pay.method == QLatin1String("usdt"))
        m_column->addWidget(stablecoinSection(content));

    // A payment with showQr set must carry a payUrl, because the optional is read here directly.
    if (pay.showQr) {
        auto *qr = new QrCodeView(*pay.payUrl, kQrSide, content);
        qr->setObjectName(QStringLiteral("paymentQr"));
        m_column->addWidget(qr, 0, Qt::AlignHCenter);
    } else {
        auto *spinner = new ProgressSpinner(3, skin.accent(), kSpinnerDiameter, content);
        spinner->setObjectName(QStringLiteral("paymentSpinner"));
        m_column->addWidget(spinner, 0, Qt::AlignHCenter);
        m_column->addWidget(textLabel(translate(QStringLiteral("payment_pending")), kTextSize, false,
                                       skin.textColour(), content));
        if (QPushButton *reopen = reopenButton(content))
            m_column->addWidget(reopen, 0, Qt::AlignHCenter);
    }

    // Without an expiry no countdown is made and m_countdown stays null, which updateCountdown()
    // allows for.
    if (pay.expire) {
        m_countdown = textLabel(QString(), kCountdownSize, true, kFailureRed, content);
        m_countdown->setObjectName(QStringLiteral("paymentCountdown"));
        m_column->addWidget(m_countdown);
        m_column->addWidget(textLabel(translate(QStringLiteral("time_format_hms_unit"), QStringLiteral("HH:MM:SS")),
                                       kTextSize, false, kFailureRed, content));
        // Fills the label at once, so it is not blank until the first remainingChanged.
        updateCountdown();
        connect(m_polling, &OrderPolling::remainingChanged, this, &PaymentPendingPage::updateCountdown);
    }
    if (const QString description = instruction(QStringLiteral("_inst_desc")); !description.isEmpty()) {
        QWidget *view = instructionView(description, false, skin.textColour(), content);
        view->setObjectName(QStringLiteral("paymentDescription"));
        m_column->addWidget(view);
    }
    if (const QString footnote = instruction(QStringLiteral("_inst_footnote")); !footnote.isEmpty())
        m_column->addWidget(instructionView(footnote, false, kFailureRed, content));
    // This stretch has to stay the last item of the column: showInquiryButton() finds its place by
    // counting back from the end.
    m_column->addStretch(1);

    PageFrameConfig config;
    config.body = new ScrollHintView(content);
    config.titleText = instruction(QStringLiteral("_title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));

    // Connected before the polling starts, so that a result reported right at the start is not
    // lost.
    connect(m_polling, &OrderPolling::finished, this, &PaymentPendingPage::leaveWith);
    m_polling->startOrderPolling();
    const QString link = m_polling->inquiryLink();
    // The button is not part of the first layout: it is added from this callback, and a payment
    // without an inquiry link never gets one.
    if (!link.isEmpty())
        detach(whenLinkOpens(this, link, [this] { showInquiryButton(); }));
}

// Called only when there is a current order, which is read here without a check. The new order is
// optional and its two lines are left out when it is missing. m_cancel is created here, so it
// exists only on upgrade pages.
QWidget *PaymentPendingPage::upgradeSection(QWidget *parent)
{
    const Skin &skin = Skin::current();
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("paymentUpgrade"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(textLabel(translate(QStringLiteral("plan_current")), kHeadingSize, true, skin.accent(), section));
    column->addWidget(textLabel(orderRow(*payment().currentOrder), kTextSize, false, skin.textColour(), section));
    if (payment().upgradeOrder) {
        column->addWidget(textLabel(translate(QStringLiteral("plan_new")), kHeadingSize, true, skin.accent(), section));
        column->addWidget(textLabel(orderRow(*payment().upgradeOrder), kTextSize, false, skin.textColour(), section));
    }
    m_cancel = new QPushButton(translate(QStringLiteral("plan_upgrade_cancel")), section);
    m_cancel->setObjectName(QStringLiteral("paymentCancelUpgrade"));
    applyButtonStyle(m_cancel, ButtonStyleName::Outlined);
    connect(m_cancel, &QPushButton::clicked, this, [this] { detach(cancelUpgrade()); });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    return section;
}

QWidget *PaymentPendingPage::stablecoinSection(QWidget *parent)
{
    const Skin &skin = Skin::current();
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    // An amount of 0 or less shows no figure, while the address below can still appear.
    if (payment().amount > 0) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QLabel *amount = textLabel(stablecoinAmountText(payment().amount), kAmountSize, true, skin.accent(), section);
        amount->setObjectName(QStringLiteral("paymentUsdtAmount"));
        row->addWidget(amount, 0, Qt::AlignBottom);
        // Level with the foot of the large amount.
        QLabel *unit = textLabel(QStringLiteral("USDT"), kTextSize, true, skin.textColour(), section);
        // The bottom margin raises the small unit by 6 px; bottom alignment alone would line up
        // the boxes and not the letters, as the larger font keeps more room under its digits.
        unit->setContentsMargins(0, 0, 0, kUnitLift);
        row->addWidget(unit, 0, Qt::AlignBottom);
        row->addStretch(1);
        column->addLayout(row);
    }
    if (payment().payUrl) {
        auto *copy = new QPushButton(*payment().payUrl, section);
        copy->setObjectName(QStringLiteral("paymentAddressCopy"));
        copy->setAccessibleName(translate(QStringLiteral("copy")));
        copy->setFlat(true);
        QFont font = textFont(kTextSize, true);
        font.setUnderline(true);
        copy->setFont(font);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                .arg(cssColour(skin.textColour())));
        // The button is made only when there is a payUrl, which is why the handler reads the
        // optional directly. The whole address is both the caption and what is copied.
        connect(copy, &QPushButton::clicked, this, [this] {
            const QString address = *payment().payUrl;
            detach(copyToClipboard(this, address, address));
        });
        column->addWidget(copy, 0, Qt::AlignHCenter);
    }
    return section;
}

QPushButton *PaymentPendingPage::reopenButton(QWidget *parent)
{
    // The browser tab the checkout opened may have been closed before paying: a web payment can be opened
    // again from here. A wallet address or a code to scan has no page to open.
    const QUrl address(payment().payUrl.value_or(QString()), QUrl::StrictMode);
    // An empty address makes an invalid QUrl, so a payment without a payUrl ends in the null
    // return below, as does a wallet link whose scheme is neither http nor https. The caller adds
    // the button only when one comes back.
    const QString scheme = address.scheme().toLower();
    if (payment().method == QLatin1String("usdt") || !address.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return nullptr;
    auto *button = new QPushButton(translate(QStringLiteral("payment_reopen_button")), parent);
    button->setObjectName(QStringLiteral("paymentReopen"));
    applyButtonStyle(button, ButtonStyleName::Outlined);
    connect(button, &QPushButton::clicked, this,
            [this, link = address.toString()] {
                detach(openPaymentAddress(navigationOf(this), link, shortPaymentAddress(link)));
            });
    return button;
}

void PaymentPendingPage::updateCountdown()
{
    if (m_countdown)
        m_countdown->setText(countdownText(m_polling->remainingMs()));
}

void PaymentPendingPage::showInquiryButton()
{
    // A second call must not add a second button.
    if (m_inquiry)
        return;
    m_inquiry = new QPushButton(translate(QStringLiteral("payment_inquiry_button")), this);
    m_inquiry->setObjectName(QStringLiteral("paymentInquiryButton"));
    applyButtonStyle(m_inquiry, ButtonStyleName::Outlined);
    connect(m_inquiry, &QPushButton::clicked, this,
            [this] { detach(openInquiry(navigationOf(this), m_polling->inquiryLink())); });
    // Above the closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_inquiry, 0, Qt::AlignHCenter);
}

void PaymentPendingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page is shown after being hidden; the check for a
    // missing order belongs to the first one only.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Without an order there is nothing to follow: the page closes once it has been drawn.
    if (!payment().oid)
        QTimer::singleShot(0, this, [this] {
            m_polling->stop();
            if (Router *router = Router::of(this))
                router->pop();
        });
}

// Asks the service to cancel the upgrade and closes the page if that worked. The polling goes on
// during the request and can replace the page meanwhile, so self is checked after a wait before
// any member is touched.
QCoro::Task<> PaymentPendingPage::cancelUpgrade()
{
    QPointer<PaymentPendingPage> self(this);
    AccessModel *accesses = readStore<AccessModel>(this);
    UserModel *users = readStore<UserModel>(this);
    if (!accesses || !payment().currentOrder)
        co_return;
    // Disabled for the length of the request, so that a second click cannot send another one; only
    // a failure enables it again.
    m_cancel->setEnabled(false);
    const QString token = users && users->user() ? users->user()->token : QString();
    const bool cancelled = co_await accesses->cancelUpgradePayment(payment().currentOrder->orderId(), token);
    if (!self)
        co_return;
    if (!cancelled) {
        // The upgrade may still be paid: the page keeps following it.
        m_cancel->setEnabled(true);
        AppDialogConfig failed;
        failed.icon = errorBadge();
        failed.title = translate(QStringLiteral("plan_upgrade_cancel_failed"));
        failed.titleColor = kFailureRed;
        co_await showAppDialog(this, std::move(failed));
        co_return;
    }
    // Stopped before the message is shown, so that no poll result replaces the page while the user
    // is reading it.
    m_polling->stop();
    AppDialogConfig done;
    done.title = translate(QStringLiteral("plan_upgrade_cancel"));
    done.message = translate(QStringLiteral("plan_upgrade_cancel_msg"));
    co_await showAppDialog(this, std::move(done));
    // The page may have gone while the dialog was open, and popping then would close some other
    // page.
    if (!self)
        co_return;
    if (Router *router = Router::of(self))
        router->pop();
}

void PaymentPendingPage::leaveWith(const QVariantMap &statusParameters)
{
    OpenRouteOptions options;
    options.params = statusParameters;
    // The status page takes this page's place, so going back from it does not return to a payment
    // that is already settled.
    options.replaceTop = true;
    openRoute(QStringLiteral("paymentStatus"), this, options);
}

}  // namespace mirrow::app
