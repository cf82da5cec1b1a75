/*
 * Builds the result page in one go and changes it at most once afterwards. The constructor settles
 * the status text and the success flag, then builds the body from them: the status picks the
 * wording, the flag picks icon and colour. Only for a payment that did not succeed and came with a
 * link does it then ask the system about that link, without waiting for the answer. A positive
 * answer leads to showInquiryButton(), which adds its button to the column that buildBody() left
 * in m_column, so the body has to exist before the question is asked.
 */
#include "payment_status_page.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::app {
namespace {

const QColor kSuccessGreen = QColor::fromRgba(0xFF4CAF50);
constexpr int kResultIconSize = 60;  // px
constexpr int kMessageSize = 26;     // px
constexpr int kDescriptionSize = 16; // px
constexpr int kStatusGap = 16;             // px, between the parts
constexpr int kStatusPadding = 24;         // px, around the column
constexpr int kBackIconSize = 24;    // px
const QString kInquiryEvent = QStringLiteral("launch_url_payment_inquiry");

QLabel *centredText(const QString &text, int pixelSize, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(textFont(pixelSize, true));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    return label;
}

}  // namespace

QCoro::Task<> openInquiry(const Navigation *navigation, QString link)
{
    OpenLinkOptions options;
    options.raw = true;
    options.type = kInquiryEvent;
    options.trust = LinkTrust::Service;
    co_await openLink(navigation, std::move(link), std::move(options));
}

// The arguments are taken by value because the coroutine can outlive the caller's own variables
// while it is suspended. `then` usually captures a raw `this`, so the owner is checked after the
// wait, just before the call: a page closed in the meantime leaves a null pointer and nothing
// runs.
QCoro::Task<> whenLinkOpens(QPointer<QObject> owner, QString link, std::function<void()> then)
{
    const bool opens = co_await canOpenLink(link, true);
    if (owner && opens)
        then();
}

// A status without texts of its own falls back to the "not received" ones: for "pending" and
// "_title" it tries "payment_pending_title", then "payment_not_receive_title".
QString paymentStatusText(const QString &status, const QString &suffix)
{
    return translateFirst({QStringLiteral("payment_") + status + suffix, QStringLiteral("payment_not_receive") + suffix});
}

PaymentStatusPage::PaymentStatusPage(std::optional<QString> status, std::optional<QString> link,
                                     std::optional<bool> success, QWidget *parent)
    : QWidget(parent), m_status(status.value_or(QStringLiteral("not_receive"))), m_link(std::move(link))
{
    setObjectName(QStringLiteral("PaymentStatusPage"));
    // This must be set before buildBody() reads it. The flag and the status can disagree: status
    // "success" with `success` false shows the success wording in red with the close icon.
    m_succeeded = success.value_or(m_status == QLatin1String("success"));

    const Skin &skin = Skin::current();
    auto *home = new IconButton(icons::kBack, kBackIconSize, skin.accent(), this);
    home->setObjectName(QStringLiteral("paymentStatusHome"));
    home->setAccessibleName(translate(QStringLiteral("back"), QStringLiteral("Back")));
    connect(home, &QToolButton::clicked, this, [this] {
        OpenRouteOptions options;
        options.resetStack = true;
        openRoute(QStringLiteral("home"), this, options);
    });

    PageFrameConfig config;
    // The body has no parent yet; it is handed over to the frame through the config.
    config.body = buildBody();
    config.titleText = paymentStatusText(m_status, QStringLiteral("_title"));
    config.leading = home;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));

    // This comes last because the check may finish without suspending, and showInquiryButton()
    // needs m_column. The test for a present link is also what makes reading *m_link there valid.
    if (!m_succeeded && m_link && !m_link->isEmpty())
        detach(whenLinkOpens(this, *m_link, [this] { showInquiryButton(); }));
}

QWidget *PaymentStatusPage::buildBody()
{
    const Skin &skin = Skin::current();
    const QColor colour = m_succeeded ? kSuccessGreen : kFailureRed;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kStatusPadding, kStatusPadding, kStatusPadding, kStatusPadding);
    column->setSpacing(kStatusGap);
    // One part of stretch above and two below put the content at a third of the spare height
    // instead of the middle.
    column->addStretch(1);

    auto *icon = new IconView(m_succeeded ? icons::kSuccess : icons::kClose, kResultIconSize, colour, body);
    icon->setObjectName(QStringLiteral("paymentResultIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel *message = centredText(paymentStatusText(m_status, QStringLiteral("_msg")), kMessageSize, colour, body);
    message->setObjectName(QStringLiteral("paymentResultMessage"));
    column->addWidget(message);
    QLabel *description =
        centredText(paymentStatusText(m_status, QStringLiteral("_desc")), kDescriptionSize, skin.textColour(), body);
    description->setObjectName(QStringLiteral("paymentResultDescription"));
    column->addWidget(description);

    auto *account = new QPushButton(translate(QStringLiteral("account_redirect")), body);
    account->setObjectName(QStringLiteral("paymentAccountButton"));
    applyButtonStyle(account, ButtonStyleName::Wide);
    connect(account, &QPushButton::clicked, this, [this] {
        OpenRouteOptions options;
        options.resetStack = true;
        openRoute(Skin::current().plansRoute(), this, options);
    });
    column->addWidget(account);
    // This stretch has to stay the last item of the column, since showInquiryButton() inserts just
    // before it.
    column->addStretch(2);
    m_column = body;
    return body;
}

void PaymentStatusPage::showInquiryButton()
{
    // A second call adds no second button, and without a body there is nowhere to put one.
    if (m_inquiry || !m_column)
        return;
    m_inquiry = new QPushButton(translate(QStringLiteral("payment_inquiry_button")), m_column);
    m_inquiry->setObjectName(QStringLiteral("paymentInquiryButton"));
    applyButtonStyle(m_inquiry, ButtonStyleName::Outlined);
    // The handler keeps its own copy of the link, while the navigation is looked up at the click.
    connect(m_inquiry, &QPushButton::clicked, this,
            [this, link = *m_link] { detach(openInquiry(navigationOf(this), link)); });
    // The cast holds because buildBody() gives this widget a QVBoxLayout. With its six items
    // (stretch, icon, message, description, account button, stretch) the new button goes in at
    // index 5 and the closing stretch moves to 6.
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    // Below the account button, above the closing stretch.
    column->insertWidget(column->count() - 1, m_inquiry, 0, Qt::AlignHCenter);
}

}  // namespace mirrow::app
