/*
 * Lets a user enter a store-credit code, checks it and hands it to the injected redeem service,
 * then shows the outcome. The code can come from the constructor, the launch parameters or typing,
 * and all three end in the same field. Button and Enter key both start the same coroutine, and a
 * flag keeps a second redemption from starting while one runs. The work is asynchronous and the
 * card may be destroyed meanwhile, so callbacks and resumed code go through guarded pointers.
 */
#include "store_credit_redeem_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/auth/credential_rules.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/identity/launch_params.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/store/payment/checkout_reply.h"

namespace mirrow::app {
namespace {

constexpr int kRedeemCodeLength = 64;  // characters, far beyond any card number
constexpr int kWideRedeemButton = 400;  // px
constexpr int kRedeemSuccessIcon = 60;  // px

// Takes guarded pointers by value, because the coroutine outlives its caller and the card may
// disappear while the dialog is open. The field is therefore tested again after the wait.
QCoro::Task<> showRedeemSuccess(QPointer<QWidget> context, QPointer<QLineEdit> field)
{
    if (!context)
        co_return;
    AppDialogConfig config;
    config.icon = new IconView(icons::kSuccessCheck, kRedeemSuccessIcon, Skin::current().accent());
    config.title = translate(QStringLiteral("redeem_success"));
    co_await showAppDialog(context, std::move(config));
    // The redeemed code is done with once the user has seen the outcome.
    if (field)
        field->clear();
}

}  // namespace

QCoro::Task<> redeemFailedDialog(QWidget *context, QString message)
{
    co_await showStoreFailureDialog(context, translate(QStringLiteral("redeem_failed")), std::move(message));
}

StoreCreditRedeemCard::StoreCreditRedeemCard(std::optional<QString> code, Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("storeCreditRedeemCard"));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    m_title = plainLabel(this);
    m_title->setObjectName(QStringLiteral("redeemTitle"));
    m_title->setFont(textFont(16, true));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    column->addWidget(m_title);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("redeemCodeField"));
    // Set before the text, so a longer code from the route is cut to this length too.
    m_field->setMaxLength(kRedeemCodeLength);
    m_field->setText(code.value_or(QString()));
    QWidget *decorated = textFieldDecoration(skin, m_field, translate(QStringLiteral("placeholder_redeem_code"), QString()));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, skin.accent());
    m_field->setPalette(palette);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { detach(redeemStoreCreditCode()); });
    column->addWidget(decorated);

    m_description = plainLabel(this);
    m_description->setObjectName(QStringLiteral("redeemDescription"));
    m_description->setWordWrap(true);
    m_description->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    column->addWidget(m_description);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("redeemButton"));
    applyButtonStyle(m_button, ButtonStyleName::Compact);
    if (DeviceContext::current().largeScreen)
        m_button->setFixedWidth(kWideRedeemButton);
    connect(m_button, &QPushButton::clicked, this, [this] { detach(redeemStoreCreditCode()); });
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_button);
    centred->addStretch(1);
    column->addLayout(centred);
    // Has to come after all four widgets exist, since it writes to each of them.
    refreshTexts();

    // Any given code, even an empty one, turns the prefill off.
    if (!code)
        detach(prefillFromLaunchParams());
}

// Can be called repeatedly: it rewrites the labels and leaves the code in the field alone.
void StoreCreditRedeemCard::refreshTexts()
{
    m_title->setText(translate(QStringLiteral("redeem_code")));
    m_field->setPlaceholderText(translate(QStringLiteral("placeholder_redeem_code"), QString()));
    m_button->setText(translate(QStringLiteral("redeem_button")));
    // An unset service counts as a guest, which also makes the type "free" and hides the
    // description.
    const bool signedIn = m_services.signedIn && m_services.signedIn();
    const QString type = signedIn && m_services.userType ? m_services.userType() : QStringLiteral("free");
    const bool described = signedIn && (type == QLatin1String("vip") || type == QLatin1String("regular"));
    m_description->setText(described ? translate(QStringLiteral("redeem_desc")) : QString());
    m_description->setVisible(described);
}

QCoro::Task<> StoreCreditRedeemCard::prefillFromLaunchParams()
{
    // Taken before the first wait, as this card may be gone when the coroutine resumes.
    QPointer<StoreCreditRedeemCard> self(this);
    co_await captureLaunchParams();
    if (!self)
        co_return;
    const QHash<QString, QString> &params = LaunchParams::values();
    // The field is looked at only now, after the wait, so a code typed in the meantime is not
    // overwritten.
    const QString code = params.value(QStringLiteral("sc"));
    // A gift link carries its giver as "u"; a lone "sc" is no gift link and fills nothing.
    if (!code.isEmpty() && !params.value(QStringLiteral("u")).isEmpty() && m_field->text().isEmpty())
        m_field->setText(code);
}

QCoro::Task<> StoreCreditRedeemCard::redeemStoreCreditCode()
{
    if (!m_services.signedIn || !m_services.signedIn()) {
        if (m_services.showAccountRequired)
            m_services.showAccountRequired();
        co_return;
    }
    // The check sees the text as typed; surrounding blanks are removed only when the code is sent.
    const QString text = m_field->text();
    if (hasForbiddenCharacters(text)) {
        co_await redeemFailedDialog(this, translate(QStringLiteral("invalid_character")));
        co_return;
    }
    if (m_redeeming)
        co_return;
    // Set before anything is awaited, so a second press during the request returns at the test
    // above. Only onDone clears it, which means each way out from here on has to reach that
    // callback.
    m_redeeming = true;
    QPointer<StoreCreditRedeemCard> self(this);
    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, this);

    RedeemStoreCreditCallbacks callbacks;
    // The overlay handle is captured by value and dismissed outside the test, so the overlay goes
    // away even if the card no longer exists.
    callbacks.onDone = [self, overlay] {
        if (self)
            self->m_redeeming = false;
        dismissLoadingOverlay(overlay);
    };
    // redeemStoreCredit calls onDone before onSuccess, so the overlay is dismissed before this
    // dialog opens. The dialog is detached because a plain callback cannot await it.
    callbacks.onSuccess = [self](const QJsonObject &) {
        if (self)
            detach(showRedeemSuccess(self.data(), self->m_field));
    };
    // An error without a message of its own still opens the dialog, with an empty text under the
    // title.
    callbacks.onError = [self](std::exception_ptr error) {
        if (self)
            detach(redeemFailedDialog(self, errorMessageOf(error).value_or(QString())));
    };
    if (m_services.redeem) {
        co_await m_services.redeem(text.trimmed(), std::move(callbacks));
    } else {
        // With no service to report the end, the card does it itself; otherwise the overlay and
        // the flag would stay.
        callbacks.onDone();
    }
}

}  // namespace mirrow::app
