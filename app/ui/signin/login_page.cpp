/*
 * Builds the sign-in form and keeps its fields, texts and focus in step. The widgets are made in
 * the constructor, while whatever needs the surrounding view tree waits for attachStores, which
 * then fills in the remembered credentials and starts a configuration refresh. A remembered
 * password is a state of its own, shared by setRemembered, passwordTextChanged and eventFilter: it
 * stays masked, and the first edit discards it whole. Asynchronous steps check that the page still
 * exists before they touch it, since it may be closed while they wait. The other links open
 * further routes and pass along what those need.
 */
#include "login_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/auth/credential_rules.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/pictures/asset_alias.h"
#include "core/router/route_callbacks.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "email_completion_field.h"
#include "password_field.h"
#include "signin_widgets.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/screen_disposal.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

const QString kLogoTemplate = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
constexpr int kLogoHeight = 145;
constexpr int kLogoWidth = 320;
constexpr int kTitleSize = 22;
constexpr int kLabelSize = 15;
constexpr int kPageInset = 24;
// The login button's animation: it shrinks to a spinner in the first 0.45 s of this run.
constexpr int kLoginProgressMs = 3000;
// The configuration may be this old when the page opens.
constexpr auto kConfigMaxAge = std::chrono::seconds(60);

const QStringList kAccountLabelKeys = {QStringLiteral("user_account"), QStringLiteral("username"),
                                       QStringLiteral("email_or_phone"), QStringLiteral("email")};
const QStringList kAccountHintKeys = {
    QStringLiteral("placeholder_user_account"), QStringLiteral("placeholder_username"),
    QStringLiteral("placeholder_email_or_phone"), QStringLiteral("placeholder_email")};
const QStringList kRecoveryKeys = {QStringLiteral("user_account_recovery"), QStringLiteral("user_recovery")};

QLabel *formLabel(const QString &name, QWidget *parent)
{
    auto *label = plainLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // Translations differ in length, so a long label wraps instead of widening the form.
    label->setWordWrap(true);
    label->setFont(textFont(kLabelSize, true));
    useSkinTextColour(label);
    return label;
}

QWidget *labelRow(QLabel *label, QAbstractButton *button, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label takes all the spare width, which keeps the button at its own size on the right.
    layout->addWidget(label, 1);
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

}  // namespace

LoginPage::LoginPage(RegionAdRequests &regionAds, ConfigRefresh &config, LoginPageArgs args, QWidget *parent)
    : QWidget(parent), m_regionAds(regionAds), m_config(config), m_args(std::move(args))
{
    setObjectName(QStringLiteral("loginPage"));
    const bool masking = RemoteConfig::instance().derived().nodeRegionMasking;
    // Under node region masking the page is the way in: it offers no way back.
    // An empty title element: the page carries its own logo and title.
    m_frame = new PageFrame({.body = buildBody(), .titleView = new QWidget, .implyLeading = !masking});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->watchScrolling();
    // Needs the widgets made by buildBody above, as it writes to nearly all of them without a
    // check.
    retranslate();
    loadLogo();
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &LoginPage::attachStores, Qt::QueuedConnection);
}

// The child widgets still exist here, because QWidget deletes them only after this body has run.
LoginPage::~LoginPage()
{
    ScreenDisposal(this).control(m_account->lineEdit()).control(m_password->lineEdit()).control(m_loginButton).run();
}

// Creates the widgets the rest of the class uses without null checks, so it has to run before
// retranslate, loadLogo or any credential fill. The caller gets the scroll area without a parent
// and hands it to the frame.
QWidget *LoginPage::buildBody()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors reach the scroll area and its content widget but not the fields inside,
    // which keep their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPageInset, 0, kPageInset, kPageInset);
    column->setSpacing(10);

    m_logo = plainLabel(content);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    m_logo->setFixedHeight(kLogoHeight);
    m_logo->setAlignment(Qt::AlignCenter);
    column->addWidget(m_logo);

    m_title = plainLabel(content);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setFont(textFont(kTitleSize, true));
    useSkinTextColour(m_title);
    column->addWidget(m_title);

    m_accountLabel = formLabel(QStringLiteral("accountLabel"), content);
    m_recover = signinTextButton(QStringLiteral("recover_username_button"), content);
    connect(m_recover, &QAbstractButton::clicked, this, &LoginPage::openRecovery);
    column->addWidget(labelRow(m_accountLabel, m_recover, content));

    // The password field does not exist yet at this point; the callback reads m_password only when
    // Enter is pressed, long after it has been set.
    m_account = new EmailCompletionField({.hint = translateFirst(kAccountHintKeys, QString()),
                                          .onSubmit = [this](const QString &) { m_password->lineEdit()->setFocus(); }},
                                         content);
    column->addWidget(m_account);

    m_passwordLabel = formLabel(QStringLiteral("passwordLabel"), content);
    m_forgot = signinTextButton(QStringLiteral("forgot_password_button"), content);
    connect(m_forgot, &QAbstractButton::clicked, this, &LoginPage::openPasswordReset);
    column->addWidget(labelRow(m_passwordLabel, m_forgot, content));

    m_password = buildPasswordField(
        {.showPassword = false, .onSubmit = [this] { submitLogin(); }, .onToggle = [this] { toggleShowPassword(); }},
        content);
    column->addWidget(m_password);
    QLineEdit *password = m_password->lineEdit();
    // The filter has to come after m_password is assigned, since eventFilter recognises the field
    // through that member.
    password->installEventFilter(this);
    // textChanged also follows setText, so passwordTextChanged runs for the page's own fills as
    // well as for typing.
    connect(password, &QLineEdit::textChanged, this, &LoginPage::passwordTextChanged);

    column->addSpacing(12);
    m_progress = new ProgressController(kLoginProgressMs, this);
    m_loginButton = new AsyncButton(QString(), m_progress, content);
    m_loginButton->setObjectName(QStringLiteral("login_button"));
    m_loginButton->installEventFilter(this);
    connect(m_loginButton, &QAbstractButton::clicked, this, &LoginPage::submitLogin);
    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);

    auto *signUp = new QWidget(content);
    auto *signUpRow = new QHBoxLayout(signUp);
    signUpRow->setContentsMargins(0, 8, 0, 0);
    signUpRow->addStretch(1);
    m_noAccount = plainLabel(signUp);
    m_noAccount->setObjectName(QStringLiteral("noAccountText"));
    useSkinTextColour(m_noAccount);
    signUpRow->addWidget(m_noAccount);
    m_register = signinTextButton(QStringLiteral("register_button"), signUp, true);
    connect(m_register, &QAbstractButton::clicked, this, &LoginPage::openSignUp);
    signUpRow->addWidget(m_register);
    signUpRow->addStretch(1);
    column->addWidget(signUp);
    column->addStretch(1);

    // Tab goes from the address to the password and on to the login button, past the widgets
    // created between them.
    setTabOrder(m_account->lineEdit(), password);
    setTabOrder(password, m_loginButton);
    scroll->setWidget(content);
    return scroll;
}

// Runs from the event loop after construction; if the page is deleted before that, Qt drops the
// queued call.
void LoginPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    // Connected after the first retranslate in the constructor, so it serves later changes of
    // language.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &LoginPage::retranslate);
    detach(fillCredentials());
    RefreshConfigOptions options;
    options.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kConfigMaxAge);
    // The configuration and the options are parameters, not captures: a coroutine copies its
    // parameters into its own frame, while the lambda object is gone at the end of this statement.
    // The refresh therefore does not depend on the page staying open.
    detach([](ConfigRefresh config, RefreshConfigOptions how) -> QCoro::Task<> {
        auto refreshing = config.refresh(std::move(how));
        co_await refreshing;
    }(m_config, options));
}

// Runs once at construction and again on each change of language. It replaces labels, hints and
// accessible names but leaves what the user has typed alone.
void LoginPage::retranslate()
{
    m_title->setText(translate(QStringLiteral("login_title")));
    m_accountLabel->setText(translateFirst(kAccountLabelKeys));
    m_recover->setText(translateFirst(kRecoveryKeys));
    m_account->lineEdit()->setPlaceholderText(translateFirst(kAccountHintKeys, QString()));
    // Takes the text just given to the label, so the label has to be set first.
    m_account->lineEdit()->setAccessibleName(m_accountLabel->text());
    m_passwordLabel->setText(translate(QStringLiteral("password")));
    m_forgot->setText(translate(QStringLiteral("pass_recovery")));
    m_password->lineEdit()->setPlaceholderText(translate(QStringLiteral("placeholder_pass"), QString()));
    m_password->lineEdit()->setAccessibleName(m_passwordLabel->text());
    const QString login = translate(QStringLiteral("login_button"));
    m_loginButton->setText(login);
    m_loginButton->setAccessibleName(login);
    m_noAccount->setText(translate(QStringLiteral("have_no_account")));
    m_register->setText(translate(QStringLiteral("login_register")));
}

void LoginPage::loadLogo()
{
    // The page is passed as a guarded pointer because it may be closed while the path is being
    // resolved. With no path the label stays blank, and its fixed height keeps the form from
    // moving.
    detach([](QPointer<LoginPage> self) -> QCoro::Task<> {
        auto resolving = resolveAliasAsset(skinAssets(), kLogoTemplate);
        const QString path = co_await resolving;
        if (!self || path.isEmpty())
            co_return;
        // The pixel ratio is read here, once; the logo is not loaded again if the page later moves
        // to another screen.
        self->m_logo->setPixmap(assets::pixmap(path, QSize(kLogoWidth, kLogoHeight), self->devicePixelRatioF()));
    }(this));
}

// An argument wins over the page's own arguments, and those win over the stored values. An
// argument that is present but empty still wins: after a recovery with the name "bob" and an empty
// password, the account reads "bob", the password field is blank and the focus goes there. With no
// arguments and both values stored, the form is filled and the login button gets the focus, so one
// key press can sign in.
QCoro::Task<> LoginPage::fillCredentials(std::optional<QString> name, std::optional<QString> password)
{
    QPointer<LoginPage> self(this);
    std::optional<QString> storedName;
    std::optional<QString> storedPassword;
    try {
        auto readName = secureRead(QStringLiteral("username"));
        auto readPassword = app::rememberedPassword();
        // If either read fails, neither value is used, even when the name had already arrived.
        storedName = co_await readName;
        storedPassword = co_await readPassword;
    } catch (...) {
        // Nothing remembered can be read: the fields stay as they are.
        logCaught(QStringLiteral("Reading the remembered credentials"));
        co_return;
    }
    // The page may have been closed during the reads, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Leaves out the password argument on purpose of the state below: only a password from the
    // page's arguments or the store counts as remembered.
    const QString remembered = m_args.password.value_or(storedPassword.value_or(QString()));
    const QString account = name.value_or(m_args.name.value_or(storedName.value_or(QString())));
    const QString passwordText = password.value_or(remembered);
    m_account->setText(account);
    // Set before setRemembered: with the state already on, a text that differs from the remembered
    // one would count as an edit and switch it off again.
    m_password->lineEdit()->setText(passwordText);
    if (!remembered.isEmpty())
        setRemembered(true, remembered);

    if (account.isEmpty())
        m_account->lineEdit()->setFocus(Qt::OtherFocusReason);
    else if (!passwordText.isEmpty())
        m_loginButton->setFocus(Qt::OtherFocusReason);
    else
        m_password->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Switches every part of the remembered state together: the text to compare edits with, the
// handling of the first key, the masking and the show button. Turning it off drops the kept text
// and gives the button back its function, with the password still masked.
void LoginPage::setRemembered(bool remembered, const QString &password)
{
    m_remembered = remembered;
    m_rememberedText = remembered ? password : QString();
    m_firstKeyHandler = remembered;
    if (remembered)
        m_showPassword = false;
    m_password->setShowPassword(m_showPassword);
    // A remembered password can be replaced, never looked at.
    m_password->setOnToggle(remembered ? std::function<void()>() : [this] { toggleShowPassword(); });
}

void LoginPage::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    m_password->setShowPassword(m_showPassword);
}

void LoginPage::passwordTextChanged(const QString &text)
{
    // A text equal to the remembered one is the page filling the field, not an edit.
    if (!m_remembered || text == m_rememberedText)
        return;
    // Editing a remembered password starts a new, empty one.
    setRemembered(false);
    // Clearing emits textChanged and so calls this method again; the state is already off by then,
    // and the inner call returns at once. Removing a single character of a remembered password
    // therefore empties the whole field.
    m_password->lineEdit()->clear();
}

bool LoginPage::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *password = m_password ? m_password->lineEdit() : nullptr;
    if (watched == password) {
        if (event->type() == QEvent::FocusIn && m_remembered) {
            // After the focus change, so a click's own cursor placement does not undo the selection.
            QTimer::singleShot(0, password, [password] { password->selectAll(); });
        } else if (event->type() == QEvent::KeyPress && m_firstKeyHandler) {
            auto *key = static_cast<QKeyEvent *>(event);
            const int code = key->key();
            // Keys such as Backspace and the arrows carry no printable text, so they leave the
            // first-key handling armed.
            const bool character = !key->text().isEmpty() && key->text().at(0).isPrint();
            if (character && code != Qt::Key_Return && code != Qt::Key_Enter && code != Qt::Key_Tab) {
                // With "secret" remembered and "x" pressed, the field is set to "x",
                // passwordTextChanged sees a different text, ends the remembered state and clears
                // the field. The key event then goes on and types the single "x".
                m_firstKeyHandler = false;
                // The remembered text goes as a whole; the key itself still reaches the field.
                password->setText(key->text());
            }
        }
    } else if (watched == m_loginButton && event->type() == QEvent::KeyPress) {
        // Remote controls and some keyboards confirm with Select.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Select)
            submitLogin();
    }
    return QWidget::eventFilter(watched, event);
}

// The recovery route gets a callback and may call it after this page is gone, hence the guarded
// pointer. The empty password it passes blanks the field, so the old password does not stand
// beside the recovered name.
void LoginPage::openRecovery()
{
    QPointer<LoginPage> self(this);
    TextCallback fill{[self](const QString &name) {
        if (self)
            detach(self->fillCredentials(name, QString()));
    }};
    openRoute(QStringLiteral("recoverUsername"), this,
              {.params = QVariantMap{{QStringLiteral("setRecoveredCred"), QVariant::fromValue(fill)}}});
}

void LoginPage::openSignUp()
{
    // Opening another code page here would stack the two pages on each other without end as the
    // user goes back and forth.
    if (m_args.prev == QLatin1String("code")) {
        // Opened from the code page: going back there is the way to sign up.
        popPageOf(this);
        return;
    }
    openRoute(QStringLiteral("code"), this,
              {.params = QVariantMap{{QStringLiteral("type"), QStringLiteral("register")},
                                     {QStringLiteral("prev"), QStringLiteral("login")}}});
}

void LoginPage::openPasswordReset()
{
    detach(askForPasswordReset());
}

// An e-mail address or phone number in the account field goes straight to the code page. Any other
// text, or none, first brings up a dialog, and after a yes the code page opens with an empty name.
QCoro::Task<> LoginPage::askForPasswordReset()
{
    // Spaces around the account would otherwise fail the checks below and travel on to the next
    // page.
    const QString account = m_account->text().trimmed();
    if (isEmailAddress(account) || isPhoneNumber(account)) {
        openRoute(QStringLiteral("code"), this,
                  {.params = QVariantMap{{QStringLiteral("type"), QStringLiteral("pass_set")},
                                         {QStringLiteral("name"), account},
                                         {QStringLiteral("prev"), QStringLiteral("login")}}});
        co_return;
    }
    QPointer<LoginPage> self(this);
    AppDialogConfig config;
    config.title = translate(QStringLiteral("pass_recovery"));
    config.titleColor = kFailureRed;
    config.message = translate(QStringLiteral("pass_recovery_custom_username_msg"));
    config.buttonLabel = translate(QStringLiteral("continue_btn"));
    config.showCloseIcon = true;
    const AsyncResult<QVariant> closed =
        showAppDialog(this, std::move(config), {true, QStringLiteral("passRecoveryDialog")});
    QVariant answer;
    try {
        answer = co_await closed;
    } catch (...) {
        logCaught(QStringLiteral("Asking for a password reset"));
        co_return;
    }
    // Only a true of type bool goes on. A dialog closed without an answer gives another type or
    // false, and both leave the user on this page.
    if (!self || answer.metaType().id() != QMetaType::Bool || !answer.toBool())
        co_return;
    openRoute(QStringLiteral("code"), self,
              {.params = QVariantMap{{QStringLiteral("type"), QStringLiteral("pass_set")},
                                     {QStringLiteral("name"), QString()},
                                     {QStringLiteral("prev"), QStringLiteral("login")}}});
}

}  // namespace mirrow::app
