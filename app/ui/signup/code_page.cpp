/*
 * Builds the form that takes an email address, a phone number or a user name, and draws it from
 * m_state. Data runs in a circle: a field's signal writes into m_state, inputChanged marks the
 * input as changed, and refresh sets texts and visibility from the state again. m_writing is
 * raised while refresh writes into the editors, so that their signals are not taken for the user's
 * edits. The constructor builds and draws the form and starts loading the logo; attachStores,
 * queued for later, starts the configuration refresh, after which the state is updated and drawn
 * once more.
 */
#include "code_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/pictures/asset_alias.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "phone_input.h"
#include "ui/shell/screen_disposal.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/signin/email_completion_field.h"
#include "username_field.h"

namespace mirrow::app {
namespace {

// The configuration may be this old when the page opens.
constexpr auto kConfigMaxAge = std::chrono::seconds(60);
// A template, not a path: loadLogo has it resolved before it loads a picture.
constexpr auto kLogoTemplate = "assets/images/alias/{{source}}/logo{{lang}}.png";
// The logo fits a box this high (and three times as wide).
constexpr int kLogoHeight = 100;
constexpr int kTitleSize = 24;
constexpr int kSubtitleSize = 16;
constexpr int kTextSize = 14;
// The column of fields and buttons never grows wider than this on a wide window.
constexpr int kColumnMaxWidth = 440;
// Wide layouts give the method buttons and the divider this width; narrow ones the full column.
constexpr int kWideButtonWidth = 400;
constexpr QMargins kColumnInsets{20, 10, 20, 24};
constexpr int kGap = 16;
const QColor kMethodBorder(0x9E, 0x9E, 0x9E);

QLabel *textLabel(int size, bool bold, QWidget *parent)
{
    auto *label = plainLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(size, bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

// QWIDGETSIZE_MAX is Qt's own default maximum, so on a small screen the width is not limited here.
int wideOrFull() { return DeviceContext::current().largeScreen ? kWideButtonWidth : QWIDGETSIZE_MAX; }

}  // namespace

CodePage::CodePage(ConfigRefresh &config, CodePageArgs args, QWidget *parent)
    : QWidget(parent), m_config(config), m_state(std::move(args)), m_mainProgress(new ProgressController(3000, this)),
      m_usernameProgress(new ProgressController(3000, this)), m_otherProgress(new ProgressController(3000, this))
{
    setObjectName(QStringLiteral("codePage"));
    auto *frame = new PageFrame({.body = buildBody(), .titleView = new QWidget});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Writes to the widgets that buildBody creates, so it cannot run before the body is built.
    refresh();
    detach(loadLogo());
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &CodePage::attachStores, Qt::QueuedConnection);
}

CodePage::~CodePage()
{
    // No edit or click may reach the page while its children are torn down.
    ScreenDisposal(this)
        .animation(m_mainProgress)
        .animation(m_usernameProgress)
        .animation(m_otherProgress)
        .control(m_email->lineEdit())
        .control(m_phone->numberField())
        .control(m_username)
        .control(m_submit)
        .run();
}

QWidget *CodePage::buildBody()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("codePageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(kColumnMaxWidth);
    outer->addWidget(columnWidget);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(kColumnInsets);
    column->setSpacing(kGap);

    m_logo = plainLabel(columnWidget);
    m_logo->setObjectName(QStringLiteral("codePageLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setFixedHeight(kLogoHeight);
    column->addWidget(m_logo);
    m_title = textLabel(kTitleSize, true, columnWidget);
    m_title->setObjectName(QStringLiteral("codePageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_subtitle = textLabel(kSubtitleSize, true, columnWidget);
    m_subtitle->setObjectName(QStringLiteral("codePageSubtitle"));
    column->addWidget(m_subtitle);

    m_phone = new PhoneInput(columnWidget);
    connect(m_phone, &PhoneInput::valueChanged, this, [this](const PhoneNumberValue &value) {
        if (m_writing)
            return;
        // The typed text is kept beside the parsed value, and setEditorTexts compares both before
        // it writes back.
        m_state.phoneValue = value;
        m_state.phoneText = m_phone->numberField()->text();
        inputChanged();
    });
    connect(m_phone, &PhoneInput::submitted, this, &CodePage::submitCodePage);
    m_phoneView = m_phone;
    column->addWidget(m_phone);

    EmailCompletionFieldOptions email;
    email.onChanged = [this](const QString &text) {
        if (m_writing)
            return;
        m_state.emailText = text;
        inputChanged();
    };
    // Enter in a field takes the same way as a click on the main button.
    email.onSubmit = [this](const QString &) { submitCodePage(); };
    // The callbacks must be set before this line, because the options are moved into the field.
    m_email = new EmailCompletionField(std::move(email), columnWidget);
    column->addWidget(m_email);

    m_usernameSection = buildUsernameSection();
    column->addWidget(m_usernameSection);

    m_submit = new AsyncButton(QString(), m_mainProgress, columnWidget);
    m_submit->setObjectName(QStringLiteral("verification_submit_button"));
    connect(m_submit, &QAbstractButton::clicked, this, &CodePage::submitCodePage);
    column->addWidget(m_submit, 0, Qt::AlignHCenter);

    column->addWidget(buildMethodButtons());
    column->addWidget(buildLoginRow(), 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *CodePage::buildUsernameSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_radioColumn = new QVBoxLayout;
    m_radioColumn->setSpacing(4);
    column->addLayout(m_radioColumn);
    m_radioGroup = new QButtonGroup(section);

    const UsernameField field = buildUsernameField(QString());
    m_username = field.edit;
    m_usernameFieldView = new QWidget(section);
    auto *fieldColumn = new QVBoxLayout(m_usernameFieldView);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->addWidget(field.view);
    m_usernameRule = textLabel(kTextSize - 2, false, m_usernameFieldView);
    m_usernameRule->setObjectName(QStringLiteral("usernameRule"));
    fieldColumn->addWidget(m_usernameRule);
    column->addWidget(m_usernameFieldView);

    // QLineEdit emits textEdited only for the user's edits and not for setText, so this handler
    // needs no m_writing test, unlike those of the email and phone fields.
    connect(m_username, &QLineEdit::textEdited, this, [this] {
        // Read from the field: it holds the lower-cased text by now.
        m_state.usernameText = m_username->text();
        inputChanged();
    });
    connect(m_username, &QLineEdit::returnPressed, this, &CodePage::submitCodePage);
    return section;
}

QWidget *CodePage::buildMethodButtons()
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_divider = new QWidget(holder);
    m_divider->setObjectName(QStringLiteral("codePageDivider"));
    m_divider->setMaximumWidth(wideOrFull());
    auto *row = new QHBoxLayout(m_divider);
    row->setContentsMargins(0, 0, 0, 0);
    const auto line = [this] {
        auto *rule = new QFrame(m_divider);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(kDividerColour)));
        return rule;
    };
    // Both lines have the stretch 1 and share the width the label leaves, which keeps the label in
    // the middle.
    row->addWidget(line(), 1);
    m_dividerLabel = textLabel(kTextSize, false, m_divider);
    m_dividerLabel->setWordWrap(false);
    row->addWidget(m_dividerLabel);
    row->addWidget(line(), 1);
    column->addWidget(m_divider, 0, Qt::AlignHCenter);

    const Skin &skin = Skin::current();
    // A button is made for each of the three methods whatever is offered; refresh later shows only
    // those in otherMethods(), finding them through m_methodButtons.
    for (const QString &method : {kEmailMethod, kPhoneMethod, kUsernameMethod}) {
        // The user name button has a progress of its own, while the email and phone buttons share
        // one.
        ProgressController *progress = method == kUsernameMethod ? m_usernameProgress : m_otherProgress;
        auto *button = new AsyncButton(QString(), progress, holder);
        button->setObjectName(method + QStringLiteral("_register_button"));
        button->setMaximumWidth(wideOrFull());
        button->setDecoration(AsyncButtonDecoration{Qt::transparent, kMethodBorder, 1,
                                                    skin.buttonShape().radiusFor(button->sizeHint().height())});
        button->setLabelColour(skin.accent());
        // The method is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, method] { chooseAccountMethod(method); });
        m_methodButtons.insert(method, button);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return holder;
}

QWidget *CodePage::buildLoginRow()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    m_hasAccount = textLabel(kTextSize, false, holder);
    m_hasAccount->setWordWrap(false);
    row->addWidget(m_hasAccount);
    m_loginLink = new QPushButton(holder);
    m_loginLink->setObjectName(QStringLiteral("codePageLoginLink"));
    m_loginLink->setFlat(true);
    m_loginLink->setCursor(Qt::PointingHandCursor);
    m_loginLink->setFont(textFont(kTextSize));
    m_loginLink->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none;"
                                              " background: transparent; padding: 2px; }")
                                   .arg(cssColour(Skin::current().accent())));
    connect(m_loginLink, &QPushButton::clicked, this, &CodePage::openLogin);
    row->addWidget(m_loginLink);
    return holder;
}

void CodePage::attachStores()
{
    m_users = readStore<UserModel>(this);
    // refresh sets the page's texts again, so a language change needs nothing more than this call.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &CodePage::refresh);
    detach(start());
}

QCoro::Task<> CodePage::start()
{
    QPointer<CodePage> self(this);
    RefreshConfigOptions options;
    options.maxAge = std::chrono::duration_cast<std::chrono::milliseconds>(kConfigMaxAge);
    auto refreshing = m_config.refresh(options);
    co_await refreshing;
    // A failed fetch leaves the configuration in hand, which is applied all the same.
    if (!self)
        co_return;
    // The state may now offer other methods than the form was first drawn with, so the refresh has
    // to follow.
    m_state.applyRegisterMethodConfig();
    refresh();
}

QCoro::Task<> CodePage::loadLogo()
{
    QPointer<CodePage> self(this);
    const QString pathTemplate = QString::fromLatin1(kLogoTemplate);
    auto resolving = resolveAliasAsset(skinAssets(), pathTemplate);
    const QString path = co_await resolving;
    // Without a path the label stays blank but keeps its fixed height, so the fields below do not
    // move.
    if (!self || path.isEmpty())
        co_return;
    // The box is 300 by 100, and the device pixel ratio is passed along so that the picture can be
    // sharp on dense screens.
    m_logo->setPixmap(assets::pixmap(path, QSize(3 * kLogoHeight, kLogoHeight), devicePixelRatioF()));
}

void CodePage::refresh()
{
    // Everything below is derived from the state, so refresh may run after each keystroke, and a
    // new piece of state shows on the page only if it is read here.
    const CodePageState &s = m_state;
    const QString &method = s.accountMethod;
    const QString &type = s.args().type;
    m_title->setText(translateFirst(code_page_keys::title(method, type)));
    m_subtitle->setText(translateFirst(code_page_keys::subtitle(method, type, !s.usernameSuggestions.isEmpty(), s.phoneChosen)));

    m_phoneView->setVisible(method == kPhoneMethod);
    m_email->setVisible(method == kEmailMethod);
    m_usernameSection->setVisible(method == kUsernameMethod);
    refreshSuggestions();
    // The field for a name of one's own gives way as soon as a suggestion is chosen.
    m_usernameFieldView->setVisible(!s.chosenSuggestion);
    setEditorTexts();

    // The label depends on whether a code was already sent for the account now entered, so it can
    // change with an edit.
    m_submit->setText(translate(code_page_keys::mainButton(s.codeSentForCurrentAccount(), method)));
    // The divider needs at least two offered methods and never shows during a password reset; with
    // one method there is nothing to set apart.
    m_divider->setVisible(!s.isPasswordReset() && s.offeredMethods.size() > 1);
    const QStringList others = s.otherMethods();
    for (auto it = m_methodButtons.cbegin(); it != m_methodButtons.cend(); ++it) {
        it.value()->setText(translateFirst(code_page_keys::methodButton(it.key(), type)));
        it.value()->setVisible(others.contains(it.key()));
    }
    // The texts that follow only the language.
    m_phone->setHint(translateFirst(code_page_keys::phoneHint(type), QString()));
    m_email->lineEdit()->setPlaceholderText(translateFirst(code_page_keys::emailHint(type), QString()));
    m_username->setPlaceholderText(translateFirst(code_page_keys::usernameHint(type), QString()));
    m_usernameRule->setText(translate(QStringLiteral("valid_username_req_title")));
    m_dividerLabel->setText(translate(QStringLiteral("connect_or_label")));
    m_hasAccount->setText(translate(QStringLiteral("has_account")));
    m_loginLink->setText(translate(QStringLiteral("login")));
}

void CodePage::refreshSuggestions()
{
    // The radios are made anew only when the list differs. A radio's own handler ends up here
    // through inputChanged, and rebuilding each time would delete the radio whose signal is still
    // being handled.
    if (m_shownSuggestions != m_state.usernameSuggestions) {
        m_shownSuggestions = m_state.usernameSuggestions;
        qDeleteAll(m_radios);
        // qDeleteAll deletes the radios but leaves their pointers in the list, which the loop
        // below would follow.
        m_radios.clear();
        if (!m_shownSuggestions.isEmpty()) {
            // One radio per suggestion, then one for a name of one's own.
            QStringList choices = m_shownSuggestions;
            // The empty string stands for the own name: two suggestions give three radios, the
            // last of them with an empty choice.
            choices.append(QString());
            for (const QString &choice : std::as_const(choices)) {
                auto *radio = new QRadioButton(m_usernameSection);
                radio->setObjectName(choice.isEmpty() ? QStringLiteral("username_own_option") : QStringLiteral("username_suggestion"));
                radio->setProperty("suggestion", choice);
                radio->setFont(textFont(kTextSize));
                m_radioGroup->addButton(radio);
                connect(radio, &QRadioButton::toggled, this, [this, radio, choice](bool checked) {
                    // Picking one radio also toggles the previous one off; only the radio that was
                    // switched on may write the choice.
                    if (!checked || m_writing)
                        return;
                    // An empty choice is stored as nullopt, the value that makes refresh show the
                    // name field.
                    m_state.chosenSuggestion = choice.isEmpty() ? std::nullopt : std::optional<QString>(choice);
                    inputChanged();
                    // Comes after the refresh, which may just have shown or hidden the name field.
                    radio->setFocus();
                });
                m_radioColumn->addWidget(radio, 0, Qt::AlignLeft);
                m_radios.append(radio);
            }
        }
    }
    const QString accent = cssColour(Skin::current().accent());
    const QString plain = cssColour(Skin::current().textColour());
    for (QRadioButton *radio : std::as_const(m_radios)) {
        const QString choice = radio->property("suggestion").toString();
        // With "sky7" and "sky8" suggested and "sky8" chosen, only the second radio matches; with
        // nothing chosen only the one for an own name does.
        const bool chosen = choice.isEmpty() ? !m_state.chosenSuggestion : m_state.chosenSuggestion == choice;
        radio->setText(choice.isEmpty() ? translate(QStringLiteral("create_username_option")) : choice);
        radio->setStyleSheet(QStringLiteral("QRadioButton { color: %1; }").arg(chosen ? accent : plain));
        // Only the chosen radio is set, as the button group unchecks the others. m_writing keeps
        // the toggled handler from treating this as a click, which would mark the input as
        // changed.
        if (chosen && !radio->isChecked()) {
            m_writing = true;
            radio->setChecked(true);
            m_writing = false;
        }
    }
}

void CodePage::setEditorTexts()
{
    m_writing = true;
    // Each text is written only when it differs. This runs after each keystroke, and setText on a
    // line edit moves the cursor to the end, which would disturb typing in the middle of a text.
    if (m_email->text() != m_state.emailText)
        m_email->setText(m_state.emailText);
    if (m_username->text() != m_state.usernameText)
        m_username->setText(m_state.usernameText);
    // Countries and language go in before the comparison: should either alter what the field
    // holds, the state's value is written back below.
    m_phone->setCountries(allowedPhoneCountries());
    m_phone->setNameLocale(LocaleModel::instance().localeOf());
    if (m_phone->value() != m_state.phoneValue || m_phone->numberField()->text() != m_state.phoneText) {
        m_phone->setValue(m_state.phoneValue);
        // The text comes after the value, so what the user typed stands even if setting the value
        // fills the field with another form of the number.
        m_phone->numberField()->setText(m_state.phoneText);
    }
    // m_writing is a plain flag and not a counter. refreshSuggestions lowers it by itself, so it
    // must not be called between the two assignments here.
    m_writing = false;
}

void CodePage::inputChanged()
{
    // Set before the refresh, so that the page is drawn from the state that already knows of the
    // edit.
    m_state.inputChangedSinceCode = true;
    refresh();
}

void CodePage::openLogin()
{
    // Going back avoids a second login page on top of the first. Without a router the tap does
    // nothing.
    if (m_state.args().prev == QLatin1String("login")) {
        // The login page lies under this one.
        if (Router *router = Router::of(this))
            router->pop();
        return;
    }
    // From anywhere else the login page is opened through the root navigator, and its `prev` names
    // this page.
    OpenRouteOptions options;
    options.params = QVariantMap{{QStringLiteral("prev"), QStringLiteral("code")}};
    openRoute(QStringLiteral("login"), rootNavigatorKey().currentContext(), options);
}

void CodePage::openRegisterStep()
{
    OpenRouteOptions options;
    // The next page gets its arguments from m_state alone. It is opened from this page's own place
    // in the tree, not through the root navigator as in openLogin.
    options.params = m_state.registerStepArguments();
    openRoute(QStringLiteral("register"), this, options);
}

}  // namespace mirrow::app
