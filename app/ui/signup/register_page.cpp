// The register page's layout, its start-up and how its state reaches the widgets. The code requests are
// in register_page_code.cpp, the submission in register_page_submit.cpp.
#include "register_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/auth/credential_rules.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/guarded_scope.h"
#include "core/pictures/asset_alias.h"
#include "core/i18n/locale_model.h"
#include "core/identity/launch_params.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "register_page_captcha.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/screen_disposal.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/password_field.h"
#include "ui/signup/phone_input.h"
#include "vpn/context_tunnel.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/vpn_controller.h"
#include "ui/shell/widgets/icon_engine.h"
#include "text/plain_text.h"

namespace mirrow::app {
namespace {

// The submit button's progress run, as on every form.
constexpr int kSubmitProgressMs = 3000;
// The configuration may be this old when the page opens.
constexpr auto kRegisterConfigMaxAge = std::chrono::seconds(60);
// The captcha box shows its spinner this long after the page opens, while the picture settles.
constexpr auto kCaptchaSettle = std::chrono::seconds(1);
// The height also fixes the logo label, so the rows below keep their place when the picture
// arrives later.
constexpr int kLogoHeight = 100;
constexpr int kLogoWidth = 300;
constexpr int kFormMaxWidth = 440;
constexpr int kFormInset = 16;
constexpr int kRowSpacing = 8;
constexpr int kTitlePixelSize = 22;
constexpr int kCopyIconSize = 20;
constexpr int kReloadIconSize = 28;
// The glyphs of the system's Material Icons font: "content_copy" and "refresh".
constexpr char32_t kCopyGlyph = 0xE14D;
constexpr char32_t kRefreshGlyph = 0xE5D5;
const QString kLogoTemplate = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");

// The font is copied, made bold and set back, because QWidget::font() gives no way to change it in
// place.
QLabel *boldLabel(const QString &name, QWidget *parent)
{
    auto *label = plainLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QIcon materialIcon(char32_t glyph, const QColor &colour) { return glyphIcon({IconFontFamily::MaterialIcons, glyph}, colour); }

// Keeps ASCII digits alone: "12 3a" gives "123", and digits of other scripts are dropped too. It
// works on a copy, as remove() changes the string it is called on.
QString digitsOnly(const QString &text)
{
    static const QRegularExpression kNotDigit(QStringLiteral("[^0-9]"));
    return QString(text).remove(kNotDigit);
}

// Keeps the field's text equal to `text` without moving a caret the user placed when nothing changed.
void showText(QLineEdit *field, const QString &text)
{
    // setText() puts the caret at the end and sends the text back into the state through
    // textChanged, so equal text is left alone. A field that does not exist yet is skipped.
    if (field && field->text() != text)
        field->setText(text);
}

}  // namespace

// The state is made from m_args, since the parameter `args` has been moved from by then. This
// relies on m_args being declared before m_state in the class.
RegisterPage::RegisterPage(RegionAdRequests &regionAds, ConfigRefresh &config, RegisterPageArgs args, QWidget *parent)
    : QWidget(parent),
      m_regionAds(regionAds),
      m_config(config),
      m_args(std::move(args)),
      m_state(makeRegisterPageState(m_args, LaunchParams::values())),
      m_progress(new ProgressController(kSubmitProgressMs, this))
{
    setObjectName(QStringLiteral("registerPage"));
    // One countdown drives two places: the text and colour of the resend button, and whether the
    // captcha's reload button is shown.
    connect(&m_countdown, &CodeCountdown::changed, this, [this] {
        refreshResendButton();
        refreshCaptcha();
    });

    auto *frame = new PageFrame({.body = buildBody(), .titleView = new QWidget});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // The path may arrive after the page is gone, so the coroutine holds a QPointer and checks it
    // after waiting. The pointer is passed as a parameter because parameters live in the
    // coroutine's frame, while captures would end with the temporary lambda.
    QPointer<RegisterPage> self(this);
    detach([](QPointer<RegisterPage> page) -> QCoro::Task<> {
        auto resolving = resolveAliasAsset(skinAssets(), kLogoTemplate);
        const QString path = co_await resolving;
        if (!page || !page->m_logo)
            co_return;
        page->m_logo->setPixmap(assets::pixmap(path, QSize(kLogoWidth, kLogoHeight), page->devicePixelRatioF()));
    }(self));

    // Both calls need the widgets made by buildBody(), most of which they use without a null
    // check.
    refreshTexts();
    refresh();
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &RegisterPage::attachStores, Qt::QueuedConnection);
}

RegisterPage::~RegisterPage()
{
    // Disconnected before cancel(), so a change signalled by it cannot run the refresh lambda on a
    // page that is being torn down.
    disconnect(&m_countdown, nullptr, this, nullptr);
    m_countdown.cancel();
    ScreenDisposal(this).control(m_submit).control(m_resend).control(m_reload).run();
}

// --- Layout ----------------------------------------------------------------------------------------------

QWidget *RegisterPage::buildBody()
{
    // The widgets are built once, filled from m_state. Edits are written back to m_state by the
    // signal handlers, and later changes of the state come to the widgets through refresh().
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("registerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *centred = new QHBoxLayout(content);
    centred->setContentsMargins(kFormInset, 0, kFormInset, kFormInset);
    auto *form = new QWidget(content);
    form->setObjectName(QStringLiteral("registerForm"));
    form->setMaximumWidth(kFormMaxWidth);
    // Labels in the skin's plain text colour: black on the light page, white on the dark one.
    form->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(Skin::current().textColour().name()));
    centred->addWidget(form);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);

    m_logo = plainLabel(form);
    m_logo->setObjectName(QStringLiteral("registerLogo"));
    m_logo->setFixedHeight(kLogoHeight);
    m_logo->setAlignment(Qt::AlignCenter);
    column->addWidget(m_logo);

    m_title = boldLabel(QStringLiteral("registerTitle"), form);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kTitlePixelSize);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_accountLabel = boldLabel(QStringLiteral("registerAccountLabel"), form);
    column->addWidget(m_accountLabel);
    // The account field has a slot of its own, so it can be exchanged without disturbing the order
    // of the rows around it.
    auto *slot = new QWidget(form);
    m_accountSlot = new QVBoxLayout(slot);
    m_accountSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    // With no field present yet this builds the first one; it needs m_accountSlot, so it has to
    // follow the lines above.
    replaceAccountField();

    m_passwordLabel = boldLabel(QStringLiteral("registerPasswordLabel"), form);
    column->addWidget(m_passwordLabel);
    PasswordFieldOptions password;
    password.showPassword = m_state.passwordVisible;
    // m_code is made further down, in buildCodeEntry(). That is fine because this handler runs on
    // user input, after the body is complete.
    password.onSubmit = [this] { m_code->setFocus(Qt::TabFocusReason); };
    password.onToggle = [this] {
        m_state.passwordVisible = !m_state.passwordVisible;
        m_password->setShowPassword(m_state.passwordVisible);
    };
    m_password = buildPasswordField(std::move(password), form);
    // The stored text goes in before the signal is connected, so filling the field is not taken
    // for an edit.
    m_password->lineEdit()->setText(m_state.passwordText);
    connect(m_password->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) { m_state.passwordText = text; });
    column->addWidget(m_password);

    m_codeLabel = boldLabel(QStringLiteral("registerCodeLabel"), form);
    column->addWidget(m_codeLabel);
    column->addWidget(buildCaptchaRow());
    column->addWidget(buildCodeEntry());
    column->addWidget(buildSignUpExtras());

    m_submit = new AsyncButton(QString(), m_progress, form);
    m_submit->setObjectName(QStringLiteral("register_submit_button"));
    connect(m_submit, &QAbstractButton::clicked, this, [this] { detach(submitRegisterPage()); });
    // The key handler of the button's focus scope: Enter or Select submits, and the key goes on.
    m_submit->installEventFilter(this);
    column->addSpacing(kRowSpacing);
    column->addWidget(m_submit, 0, Qt::AlignHCenter);
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    column->addStretch(1);

    scroll->setWidget(content);
    return scroll;
}

// Email is the fallback: an account type that is neither the phone nor the username kind gets the
// email field.
QWidget *RegisterPage::buildAccountField()
{
    if (m_state.accountType == kPhoneKind)
        return buildRegisterPhoneField();
    if (m_state.accountType == kUsernameKind)
        return buildRegisterUsernameField();
    return buildRegisterEmailField();
}

// Does nothing while the shown field already fits the account type, so refresh() can call it
// freely without throwing away the widget.
void RegisterPage::replaceAccountField()
{
    if (m_accountField && m_shownAccountType == m_state.accountType)
        return;
    if (m_accountField) {
        m_accountSlot->removeWidget(m_accountField);
        // Deletion waits for the event loop, so a handler of the old field that is still running
        // can finish first.
        m_accountField->deleteLater();
    }
    m_accountField = buildAccountField();
    m_shownAccountType = m_state.accountType;
    m_accountSlot->addWidget(m_accountField);
}

// The address is shown but not edited here, so no signal writes it back; refresh() brings later
// changes of accountText into the field.
QWidget *RegisterPage::buildRegisterEmailField()
{
    EmailCompletionFieldOptions options;
    options.hint = registerEmailHint(m_args.type);
    options.readOnly = true;
    auto *field = new EmailCompletionField(std::move(options));
    field->setText(m_state.accountText);
    return field;
}

QWidget *RegisterPage::buildRegisterUsernameField()
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("username_field"));
    edit->setReadOnly(true);
    edit->setText(m_state.usernameText);
    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("usernameCopyButton"));
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(materialIcon(kCopyGlyph, Skin::current().accent()));
    copy->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
    // The text is read when the button is clicked, so what is copied is what the field shows at
    // that moment.
    connect(copy, &QToolButton::clicked, this, [this, edit] { detach(copyToClipboard(this, edit->text(), edit->text())); });
    return textFieldDecoration(Skin::current(), edit, registerUsernameHint(m_args.type), {}, true, copy);
}

// The number is displayed in a disabled input. The handler is connected after setValue(), so the
// initial value is not reported back, but a value set later by refresh() can be.
QWidget *RegisterPage::buildRegisterPhoneField()
{
    auto *input = new PhoneInput;
    input->setObjectName(QStringLiteral("phone_field"));
    input->setNameLocale(LocaleModel::instance().localeOf());
    input->setCountries(allowedPhoneCountries());
    input->setValue(m_state.phoneValue);
    input->setHint(registerPhoneHint(m_args.type));
    input->setEnabled(false);
    connect(input, &PhoneInput::valueChanged, this, [this](const PhoneNumberValue &value) { m_state.phoneValue = value; });
    return input;
}

QWidget *RegisterPage::buildCaptchaRow()
{
    m_captchaRow = new QWidget;
    m_captchaRow->setObjectName(QStringLiteral("captchaRow"));
    auto *row = new QHBoxLayout(m_captchaRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_captcha = new CaptchaView(m_captchaRow);
    row->addWidget(m_captcha, 0, Qt::AlignVCenter);
    m_reload = new QToolButton(m_captchaRow);
    m_reload->setObjectName(QStringLiteral("captchaReloadButton"));
    m_reload->setAutoRaise(true);
    // Qt tooltips render text that looks like HTML as rich text, so the text is converted before
    // it is set.
    m_reload->setToolTip(text::plainForRichSurface(QStringLiteral("Reload")));
    m_reload->setIcon(materialIcon(kRefreshGlyph, Skin::current().accent()));
    m_reload->setIconSize(QSize(kReloadIconSize, kReloadIconSize));
    // No countdown check is needed here, unlike at the resend button: refreshCaptcha() hides this
    // button while the countdown runs or the picture is loading.
    connect(m_reload, &QToolButton::clicked, this, [this] { detach(resendCode()); });
    row->addWidget(m_reload, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return m_captchaRow;
}

QWidget *RegisterPage::buildCodeEntry()
{
    m_codeColumn = new QWidget;
    auto *column = new QVBoxLayout(m_codeColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("verification_code_field"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setText(m_state.codeText);
    // Pasting "12a3" with the caret behind the "a" leaves "123" with the caret at 2, because "12a"
    // holds two digits. The caret has to be worked out before setText(), which moves it.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString digits = digitsOnly(text);
        if (digits != text) {
            // Whatever is not a digit is dropped as it is typed or pasted; the caret keeps its digit.
            const int caret = digitsOnly(text.left(m_code->cursorPosition())).size();
            m_code->setText(digits);
            m_code->setCursorPosition(caret);
            // setText() has already run this handler again with the cleaned text, and that inner
            // call stored it in the state.
            return;
        }
        m_state.codeText = text;
    });
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        // isPassSet() is asked first because m_referral exists in that case too, only hidden, and
        // must not get the focus. Enter then submits from here; otherwise it moves on to the
        // referral code.
        if (m_args.isPassSet()) {
            m_code->clearFocus();
            detach(submitRegisterPage());
        } else if (m_referral) {
            m_referral->setFocus(Qt::TabFocusReason);
        }
    });
    column->addWidget(textFieldDecoration(Skin::current(), m_code, QString()));

    m_codeNotReceived = plainLabel();
    m_codeNotReceived->setObjectName(QStringLiteral("codeNotReceived"));
    m_codeNotReceived->setWordWrap(true);
    column->addWidget(m_codeNotReceived);
    auto *resend = new QToolButton;
    resend->setObjectName(QStringLiteral("resendCodeButton"));
    resend->setAutoRaise(true);
    resend->setCursor(Qt::PointingHandCursor);
    QFont font = resend->font();
    font.setBold(true);
    resend->setFont(font);
    connect(resend, &QToolButton::clicked, this, [this] {
        // The button is disabled while the countdown runs; this check also covers a click that
        // arrives before the button has been refreshed.
        if (m_countdown.ready())
            detach(resendCode());
    });
    m_resend = resend;
    column->addWidget(resend, 0, Qt::AlignLeft);
    return m_codeColumn;
}

// Leaves the newsletter slot empty: refreshTexts() makes the check box row, since its label has to
// be translated. Until then m_newsletter is unset, which is why the Enter handler tests it.
QWidget *RegisterPage::buildSignUpExtras()
{
    m_signUpExtras = new QWidget;
    auto *column = new QVBoxLayout(m_signUpExtras);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    m_referralLabel = boldLabel(QStringLiteral("registerReferralLabel"), m_signUpExtras);
    column->addWidget(m_referralLabel);
    m_referral = new QLineEdit;
    m_referral->setObjectName(QStringLiteral("referral_code_field"));
    m_referral->setText(m_state.referralText);
    connect(m_referral, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.referralText = text; });
    connect(m_referral, &QLineEdit::returnPressed, this, [this] {
        if (m_newsletter)
            m_newsletter->checkbox()->setFocus(Qt::TabFocusReason);
    });
    column->addWidget(textFieldDecoration(Skin::current(), m_referral, QString()));
    auto *newsletterSlot = new QWidget(m_signUpExtras);
    // refreshTexts() finds the slot by this name and uses the result without a null check, so the
    // two names have to stay the same.
    newsletterSlot->setObjectName(QStringLiteral("newsletterSlot"));
    auto *slotLayout = new QVBoxLayout(newsletterSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(newsletterSlot);
    m_signUpExtras->setVisible(!m_args.isPassSet());
    return m_signUpExtras;
}

// --- State to widgets ------------------------------------------------------------------------------------

void RegisterPage::refreshTexts()
{
    // Runs at construction and again on each language change, so whatever it creates has to
    // replace what an earlier run left behind.
    const QString &type = m_args.type;
    m_title->setText(registerPageTitle(type, m_state.accountType));
    m_accountLabel->setText(registerAccountLabel(type, m_state.accountType));
    m_passwordLabel->setText(translate(QStringLiteral("password")));
    m_codeLabel->setText(translate(QStringLiteral("verification_code")));
    m_code->setPlaceholderText(translate(QStringLiteral("placeholder_verification_code"), QString()));
    m_codeNotReceived->setText(translate(QStringLiteral("code_not_receive")));
    // The word for "optional" is translated by itself and handed to the label's text as a
    // parameter.
    m_referralLabel->setText(translate(QStringLiteral("referral_code_field"), std::nullopt,
                                       {{QStringLiteral("optional"), translate(QStringLiteral("optional"))}}));
    m_referral->setPlaceholderText(translate(QStringLiteral("placeholder_referral_code"), QString()));
    m_password->lineEdit()->setPlaceholderText(translate(QStringLiteral("placeholder_pass"), QString()));
    m_password->eyeButton()->setToolTip(text::plainForRichSurface(translate(QStringLiteral("password_visiblility_toggle"))));
    // The page type doubles as the translation key of the button's text.
    m_submit->setText(translate(type));

    // The check box row keeps its label; a language change makes it anew with the page's value.
    if (!m_args.isPassSet()) {
        QWidget *slot = m_signUpExtras->findChild<QWidget *>(QStringLiteral("newsletterSlot"));
        if (m_newsletter) {
            slot->layout()->removeWidget(m_newsletter);
            m_newsletter->deleteLater();
        }
        // The row starts from the state and its callback writes each change back, so a tick made
        // before a language change is still there in the new row.
        m_newsletter = new CheckboxRow(m_state.newsletterChecked, translate(QStringLiteral("signup_agreement_checkbox")),
                                       [this](bool value) { m_state.newsletterChecked = value; }, slot);
        m_newsletter->setObjectName(QStringLiteral("newsletterRow"));
        m_newsletter->setCursor(Qt::PointingHandCursor);
        // The row is drawn black for dialogs; on the page it takes the page's text colour.
        if (auto *label = m_newsletter->findChild<QLabel *>())
            label->setStyleSheet(QStringLiteral("color:%1;").arg(Skin::current().textColour().name()));
        slot->layout()->addWidget(m_newsletter);
    }
    refreshResendButton();
}

// Brings the widgets in line with m_state and can be called at any time after the body is built.
// Code that changes the state calls it afterwards; it compares texts before setting them, so
// repeated calls leave the user's caret alone.
void RegisterPage::refresh()
{
    // Has to come first: it may exchange m_accountField, and the casts below pick their branch by
    // the field that is shown now.
    replaceAccountField();
    if (auto *email = qobject_cast<EmailCompletionField *>(m_accountField); email && email->text() != m_state.accountText)
        email->setText(m_state.accountText);
    // The value is compared first, so an unchanged one is not set again and sent round through
    // valueChanged. When it differs, the country list is read afresh and set before the value, as
    // when the field was built.
    if (auto *phone = qobject_cast<PhoneInput *>(m_accountField); phone && !(phone->value() == m_state.phoneValue)) {
        phone->setCountries(allowedPhoneCountries());
        phone->setValue(m_state.phoneValue);
    }
    showText(m_code, m_state.codeText);
    showText(m_referral, m_state.referralText);

    // Username accounts see the captcha picture with its reload button; the other kinds see the
    // "not received" text and the resend button instead.
    const bool captcha = m_state.accountType == kUsernameKind;
    m_captchaRow->setVisible(captcha);
    m_codeNotReceived->setVisible(!captcha);
    m_resend->setVisible(!captcha);
    // Set here as well as in refreshTexts(), because both texts depend on the account type, which
    // can change without a change of language.
    m_title->setText(registerPageTitle(m_args.type, m_state.accountType));
    m_accountLabel->setText(registerAccountLabel(m_args.type, m_state.accountType));
    refreshResendButton();
    refreshCaptcha();
}

void RegisterPage::refreshResendButton()
{
    // The countdown is connected before the body is built, so a call may come before the button
    // exists.
    if (!m_resend)
        return;
    const bool ready = m_countdown.ready();
    m_resend->setEnabled(ready);
    // While counting, the button shows the seconds followed by the translated unit, for example 42
    // and "s" as "42s".
    m_resend->setText(ready ? translate(QStringLiteral("code_resend"))
                            : QString::number(m_countdown.secondsLeft()) + translate(QStringLiteral("second_unit")));
    // The accent while it can be pressed, the plain text colour while it counts.
    const QColor colour = ready ? Skin::current().accent() : Skin::current().textColour();
    m_resend->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;background:transparent;}").arg(colour.name()));
}

void RegisterPage::refreshCaptcha()
{
    // One check is enough for both widgets, since buildCaptchaRow() makes m_reload right after
    // m_captcha.
    if (!m_captcha)
        return;
    m_captcha->setLoading(m_state.captchaLoading);
    // While the spinner shows, the picture is left as it is; the next refresh after loading looks
    // it up under the page's username.
    if (!m_state.captchaLoading)
        m_captcha->setPicture(UserModel::captchaImages().value(m_args.username));
    // Both conditions must hold: with the picture settled but 10 seconds left on the countdown,
    // the button stays hidden.
    m_reload->setVisible(!m_state.captchaLoading && m_countdown.secondsLeft() == 0);
}

bool RegisterPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_submit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter counts only when the event carries text, and a held Enter counts again on each
        // repeat; a held Select counts once.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->text().isEmpty();
        const bool select = key->key() == Qt::Key_Select && !key->isAutoRepeat();
        if (enter || select)
            detach(submitRegisterPage());
        // Never consumed: the button's own press on Enter finds the page busy and does nothing.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Start-up --------------------------------------------------------------------------------------------

void RegisterPage::attachStores()
{
    // Reads the stores from the page's place in the view tree, which is why the constructor queues
    // this call instead of making it. Qt drops the queued call if the page is destroyed first.
    m_users = readStore<UserModel>(this);
    m_accesses = readStore<AccessModel>(this);
    m_nodes = readStore<NodesStore>(this);
    // A view tree without a nodes store falls back to the active one.
    if (!m_nodes)
        m_nodes = NodesStore::active();
    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] {
        refreshTexts();
        refresh();
    });
    // Started last, so the stores are set and language changes are followed before any of its
    // steps can finish.
    detach(start());
}

QCoro::Task<> RegisterPage::start()
{
    QPointer<RegisterPage> self(this);
    // The page is the timer's context object, so the timer does not fire once the page is gone and
    // the captured `this` stays valid. Until it fires, captchaLoading keeps the spinner up and the
    // reload button hidden.
    QTimer::singleShot(kCaptchaSettle, this, [this] {
        m_state.captchaLoading = false;
        refreshCaptcha();
    });
    // A sign-up looks up the public country when either the country or the address is still
    // unknown; having just one of them is not enough to skip it. The lookup is not waited for, and
    // it is left out while the VPN controller is not ready.
    if (!m_args.isPassSet()) {
        const bool countryKnown = !LocaleModel::instance().detectedCountry().isEmpty();
        const bool addressKnown = !contextTunnel().publicAddress().isEmpty();
        auto &locator = ServiceLocator::instance();
        if ((!countryKnown || !addressKnown) && locator.isReady<VpnController>())
            detach(locator.get<VpnController>()->publicAddress().refreshPublicCountry());
    }
    // The configuration and the launch parameters arrive on their own; each applies when it comes.
    detach([](QPointer<RegisterPage> page, ConfigRefresh config) -> QCoro::Task<> {
        // `config` is a copy held in the coroutine's frame, so the refresh can run to its end even
        // if the page closes. The page itself is checked again before it is used.
        RefreshConfigOptions options;
        // The 60 seconds become 60000 milliseconds, the unit the option takes.
        options.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kRegisterConfigMaxAge);
        auto refreshed = config.refresh(options);
        co_await refreshed;
        if (page)
            page->applyConfig();
    }(self, m_config));
    auto captured = captureLaunchParams();
    co_await captured;
    // The page may have been destroyed during the wait, so this check has to come before any
    // member is touched.
    if (!self)
        co_return;
    // The referral goes into the state first; refresh() then shows it in the field.
    applyLaunchReferral(m_state, m_args, LaunchParams::values());
    refresh();
}

void RegisterPage::applyConfig()
{
    // The configuration is worked into the state alone. refresh() carries the result to the
    // widgets and exchanges the account field if the account type is now another one.
    applyRegisterPageConfig(m_state, m_args);
    refresh();
}

}  // namespace mirrow::app
