/*
 * Builds the guest dialogs and turns their answers into page openings. A dialog function fills an
 * AppDialogConfig, adds buttons that close the dialog layer with a fixed QVariant and returns the
 * AsyncResult of showAppDialog; the caller awaits it and can hand the value to routeSignUpResult.
 * showAccountRequiredDialog does the whole round itself as a coroutine: it shows, waits, opens the
 * chosen page or closes the calling one. Answers are told apart by their type as well as their
 * value: a bool true means sign-up, a string names a choice, anything else opens nothing.
 */
#include "guest_dialogs.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsBlurEffect>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/router/app_navigation.h"
#include "core/router/route.h"
#include "core/router/router.h"
#include "home_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

#include <qcoro/qcorotimer.h>

namespace mirrow::app {
namespace {

constexpr int kLargeLabel = 20;
constexpr int kDividerLabel = 16;
constexpr char32_t kSuccessIcon = 0xE159;
constexpr int kSuccessIconSize = 60;
// A blur of sigma 5 spreads over about twice that many pixels.
constexpr qreal kBackdropBlurRadius = 10;
// A dialog that stands in for its page closes that page no sooner than this after it was asked for, so
// the page does not vanish under a dialog dismissed at once.
constexpr auto kReplaceCloseDelay = std::chrono::milliseconds(350);

// The lambda holds its own copy of the result, so the button carries its answer with it. The
// accessible name is copied from the text once, here: a caller that changes the text later has to
// set the name again. The button has no parent until a layout or dialog takes it.
QPushButton *closingButton(const QString &key, const QVariant &result, int pixelSize, const char *name)
{
    auto *button = new QPushButton(translate(key));
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(button->text());
    button->setFont(textFont(pixelSize, true));
    QObject::connect(button, &QPushButton::clicked, button, [button, result] { closeDialogLayer(button, result); });
    return button;
}

QPushButton *accentButton(const QString &key, const QVariant &result, const char *name)
{
    QPushButton *button = closingButton(key, result, kLargeLabel, name);
    applyButtonStyle(button, ButtonStyleName::Accent);
    return button;
}

// A configuration text when it is not empty, else the translation of the same key.
QString configuredOrTranslated(const QString &key)
{
    const QString configured = RemoteConfig::instance().text(key);
    return configured.isEmpty() ? translate(key) : configured;
}

QLabel *wrappedText(const QString &text, int pixelSize, bool bold = false)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(textFont(pixelSize, bold));
    return label;
}

QWidget *dividerWithLabel()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 24, 0, 24);
    // Makes a new frame per call, as a widget can stand in a layout only once and the row needs
    // one on each side.
    auto line = [] {
        auto *frame = new QFrame;
        frame->setFixedHeight(3);
        frame->setStyleSheet(QStringLiteral("background: black;"));
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return frame;
    };
    auto *label = plainLabel(translate(QStringLiteral("connect_or_label")));
    label->setFont(textFont(kDividerLabel));
    label->setStyleSheet(QStringLiteral("background: white; color: black; padding: 0 6px;"));
    // Both lines stretch by 1 and the label does not, which keeps the label in the middle with its
    // natural width.
    layout->addWidget(line(), 1);
    layout->addWidget(label);
    layout->addWidget(line(), 1);
    return row;
}

// Shows `config` with a full-width button that signs up (result true) and a second one that signs in with an
// existing account (result "login").
AsyncResult<QVariant> showWithSignUpButtons(QWidget *context, AppDialogConfig config, const QString &kind)
{
    config.buttonLabel = translate(QStringLiteral("no_account_signup_button"));
    config.fullWidthButton = true;
    config.showCloseIcon = true;
    // This button answers with a string and the main one with the bool true, which is how the
    // caller tells them apart.
    config.extraContent = accentButton(QStringLiteral("login_existing_account"), QStringLiteral("login"), "loginExistingButton");
    return showAppDialog(context, std::move(config), {true, kind});
}

// The same, titled and worded by `keyPrefix`_title and `keyPrefix`_msg.
AsyncResult<QVariant> showSignUpOrSignInDialog(QWidget *context, const QString &keyPrefix, const QString &kind)
{
    AppDialogConfig config;
    // With the prefix "guest_status" the keys are "guest_status_title" and "guest_status_msg".
    config.title = translate(keyPrefix + QStringLiteral("_title"));
    config.message = translate(keyPrefix + QStringLiteral("_msg"));
    return showWithSignUpButtons(context, std::move(config), kind);
}

}  // namespace

AsyncResult<QVariant> showGuestStatusDialog(QWidget *context)
{
    return showSignUpOrSignInDialog(context, QStringLiteral("guest_status"), QStringLiteral("guestStatusDialog"));
}

// All three choices are rows of custom content and answer with strings: "guest", "login" or
// "code". HomePageState::startGuestFlow acts on "guest" itself and passes the rest to
// routeSignUpResult, which ignores "guest".
AsyncResult<QVariant> showGuestTrialDialog(QWidget *context)
{
    AppDialogConfig config;
    QPushButton *trial = closingButton(QStringLiteral("guest_trial"), QStringLiteral("guest"), kLargeLabel, "guestTrialButton");
    applyButtonStyle(trial, ButtonStyleName::Wide);
    trial->setStyleSheet(QStringLiteral("padding-left: 20px; padding-right: 20px;"));
    auto *trialRow = new QWidget;
    auto *trialLayout = new QVBoxLayout(trialRow);
    trialLayout->setContentsMargins(0, 0, 0, 0);
    // The layout's own spacing is zero, so the gaps are just the 12 and 8 pixels added by hand.
    trialLayout->setSpacing(0);
    trialLayout->addWidget(trial);
    trialLayout->addSpacing(12);
    trialLayout->addWidget(wrappedText(translate(QStringLiteral("guest_trial_desc")), 14));
    trialLayout->addSpacing(8);
    config.customContent.append(trialRow);
    config.customContent.append(dividerWithLabel());
    auto *loginRow = new QWidget;
    auto *loginLayout = new QVBoxLayout(loginRow);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(0);
    QPushButton *login = closingButton(QStringLiteral("login_existing_account"), QStringLiteral("login"), kLargeLabel,
                                       "loginExistingButton");
    applyButtonStyle(login, ButtonStyleName::Wide);
    loginLayout->addWidget(login);
    loginLayout->addSpacing(8);
    loginLayout->addWidget(wrappedText(translate(QStringLiteral("login_existing_account_desc")), 14));
    loginLayout->addSpacing(24);
    config.customContent.append(loginRow);
    auto *registerRow = new QWidget;
    auto *registerLayout = new QHBoxLayout(registerRow);
    registerLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the button centre the question and its link as one group.
    registerLayout->addStretch(1);
    registerLayout->addWidget(wrappedText(translate(QStringLiteral("have_no_account")), 14, true));
    QPushButton *signUp = closingButton(QStringLiteral("login_register"), QStringLiteral("code"), 14, "loginRegisterButton");
    signUp->setFlat(true);
    // The accent is read while the dialog is built; a later change of skin does not reach this
    // button.
    signUp->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(cssColour(Skin::current().accent())));
    registerLayout->addWidget(signUp);
    registerLayout->addStretch(1);
    config.customContent.append(registerRow);
    return showAppDialog(context, std::move(config), {true, QStringLiteral("guestTrialDialog")});
}

// The message is shown as given. It comes from guestFailureText in the guest flow and is empty
// when the error carried no reason.
AsyncResult<QVariant> showGuestFailureDialog(QWidget *context, const QString &message)
{
    AppDialogConfig config;
    config.icon = skinErrorIcon();
    config.title = translate(QStringLiteral("guest_mode_failed_title"));
    config.titleColor = kHomeErrorRed;
    config.message = message;
    return showWithSignUpButtons(context, std::move(config), QStringLiteral("guestFailureDialog"));
}

// The answer opens nothing: HomePageState::onGuestSignInSucceeded waits for it and drops the
// value.
AsyncResult<QVariant> showGuestSuccessDialog(QWidget *context)
{
    AppDialogConfig config;
    config.icon = new IconView(kSuccessIcon, kSuccessIconSize, Skin::current().accent());
    config.title = translate(QStringLiteral("guest_mode_success_title"));
    config.message = configuredOrTranslated(QStringLiteral("guest_mode_success_msg"));
    return showAppDialog(context, std::move(config), {true, QStringLiteral("guestSuccessDialog")});
}

// Shown by HomePageState::runGuestSignIn in place of the sign-in when the "guest_mode_status" flag
// is off.
AsyncResult<QVariant> showGuestModeOffDialog(QWidget *context)
{
    AppDialogConfig config;
    config.icon = skinErrorIcon();
    config.title = translate(QStringLiteral("guest_mode_off_title"));
    config.titleColor = kHomeErrorRed;
    config.message = configuredOrTranslated(QStringLiteral("guest_mode_off_msg"));
    return showAppDialog(context, std::move(config), {true, QStringLiteral("guestModeOffDialog")});
}

QCoro::Task<> showAccountRequiredDialog(QWidget *context, bool replace)
{
    // Set while a dialog shows and its answer is acted on; read and set without waiting in between.
    static bool showing = false;
    if (showing)
        co_return;
    showing = true;
    // The destructor runs on each co_return and on an exception, so the flag cannot stay set and
    // block later asks. It runs after the answer is handled, so an ask during the closing delay
    // below also returns at once.
    struct Clear {
        ~Clear() { showing = false; }
    } clearOnEveryPath;

    // The page may be destroyed while the coroutine waits. After the first co_await only this
    // guarded pointer may be used, not `context`.
    QPointer<QWidget> page(context);
    QElapsedTimer asked;
    // The clock starts before the dialog is built, so the time the dialog is open counts towards
    // the closing delay.
    asked.start();

    AppDialogConfig config;
    config.title = translate(QStringLiteral("account_required_title"));
    config.message = translate(QStringLiteral("account_required_msg"));
    config.showCloseIcon = true;
    config.fullWidthButton = true;
    config.buttonLabel = translateFirst({QStringLiteral("account_required_register"), QStringLiteral("no_account_signup_button")});
    // The key is empty because the label has a fallback key, which closingButton does not offer.
    // Text and accessible name are therefore both set afterwards.
    QPushButton *login = closingButton(QString(), QStringLiteral("login"), kLargeLabel, "loginExistingButton");
    login->setText(translateFirst({QStringLiteral("account_required_login"), QStringLiteral("login_existing_account")}));
    login->setAccessibleName(login->text());
    applyButtonStyle(login, ButtonStyleName::Accent);
    config.extraContent = login;

    // The page behind the dialog is blurred while it shows.
    QPointer<QWidget> behind;
    // Without a context there is no route to look up, and nothing gets blurred.
    if (Route *route = context ? Route::of(context) : nullptr)
        behind = route->widget();
    if (behind && !behind->graphicsEffect()) {
        // The widget takes ownership of the effect, so it is not deleted here.
        auto *blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(kBackdropBlurRadius);
        behind->setGraphicsEffect(blur);
    }
    // A null context is allowed: the dialog then opens from the root navigator.
    const AsyncResult<QVariant> closed =
        showAppDialog(context ? context : rootNavigatorKey().currentContext(), std::move(config),
                      {true, QStringLiteral("accountRequiredDialog")});
    QVariant result;
    // A failure to show leaves `result` invalid, and the code below treats that like a dismissal.
    // With `replace` the calling page still closes.
    try {
        result = co_await closed;
    } catch (...) {
        logCaught(QStringLiteral("Showing the account-required dialog"));
    }
    // Setting a null effect deletes the one in place and ends the blur. This comes before any page
    // is opened, and the check covers a page that went away during the wait.
    if (behind)
        behind->setGraphicsEffect(nullptr);

    // The calling page went away: the choice opens from the root and replaces nothing.
    QPointer<QWidget> target = page;
    if (!target) {
        target = rootNavigatorKey().currentContext();
        replace = false;
    }
    QString route;
    // The type is checked before the value because QVariant converts freely: the string "login"
    // gives true from toBool() and would open the sign-up instead of the login page.
    if (result.typeId() == QMetaType::Bool && result.toBool())
        route = QStringLiteral("code");
    else if (result.typeId() == QMetaType::QString &&
             (result.toString() == QLatin1String("login") || result.toString() == QLatin1String("code")))
        route = result.toString();
    if (!route.isEmpty()) {
        // With `replace` the new page takes the place of the calling one, so this path returns
        // before the pop below.
        openRoute(route, target, {.replaceTop = replace});
        co_return;
    }
    if (!replace)
        co_return;
    // A dialog dismissed after 120 ms waits another 230 ms; one dismissed after 400 ms does not
    // wait.
    const auto waited = std::chrono::milliseconds(asked.elapsed());
    if (waited < kReplaceCloseDelay)
        co_await QCoro::sleepFor(kReplaceCloseDelay - waited);
    // The sleep is one more point where the page can be destroyed, so the pointer is checked
    // again.
    if (!page)
        co_return;
    // canPop() is asked first, so a page with nothing to go back to stays open.
    if (Router *router = Router::of(page); router && router->canPop())
        router->pop();
}

// Answers that name no page are ignored: a dismissal without a value, false, "guest" or an unknown
// string. The context may be null, as callers pass a guarded pointer whose page can vanish while
// the dialog is open.
void routeSignUpResult(QWidget *context, const QVariant &result)
{
    if (!context)
        return;
    // As in showAccountRequiredDialog, the type comes first, since a non-empty string such as
    // "login" would also convert to true.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        openRoute(QStringLiteral("code"), context);
        return;
    }
    if (result.typeId() != QMetaType::QString)
        return;
    const QString route = result.toString();
    if (route == QLatin1String("login") || route == QLatin1String("code"))
        openRoute(route, context);
}

}  // namespace mirrow::app
