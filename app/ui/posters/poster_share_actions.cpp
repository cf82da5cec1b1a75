/*
 * Lays out the card under a poster and runs its actions: saving and sharing the picture go to the
 * page's callbacks, while mailing the code and copying or sharing the link start here. The
 * constructor stores the texts, buildLayout makes only the sections that have something to show,
 * and retranslate words them, at once and after each change of locale. Pointers to the parts of an
 * absent section stay null, which the other methods test. Mailing and link sharing are detached
 * coroutines, so the card may be gone when they resume.
 */
#include "ui/posters/poster_share_actions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "api/account/account_actions.h"
#include "api/auth/credential_rules.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "core/message_error.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/share.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/posters/poster_image.h"
#include "ui/signin/email_completion_field.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

// The glyphs of the system's Material Icons font for the card's buttons.
constexpr char32_t kActionsSaveGlyph = 0xE2C4;   // file_download
constexpr char32_t kActionsShareGlyph = 0xE80D;  // share
constexpr char32_t kActionsEmailGlyph = 0xE0BE;  // email
constexpr char32_t kActionsCopyGlyph = 0xE14D;   // content_copy

constexpr int kActionsInset = 16;
constexpr int kActionsTitleGap = 10;
constexpr int kActionsValueGap = 6;
constexpr int kActionsValueMargin = 8;
constexpr int kActionsButtonGap = 8;
constexpr int kActionsProgressGap = 12;
constexpr int kActionsIconSize = 20;
constexpr int kActionsValueSize = 15;
constexpr int kActionsSuccessIconSize = 60;
const QColor kActionsProgressBlue = QColor::fromRgba(0xFF2196F3);

QIcon actionsIcon(char32_t glyph, const QColor &colour)
{
    return glyphIcon(IconGlyph{IconFontFamily::MaterialIcons, glyph}, colour);
}

QPushButton *actionsButton(const char *name, char32_t glyph, const QColor &iconColour, ButtonStyleName style,
                           QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(actionsIcon(glyph, iconColour));
    button->setIconSize(QSize(kActionsIconSize, kActionsIconSize));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyButtonStyle(button, style);
    return button;
}

QLabel *actionsValue(const char *name, const QString &text, QWidget *parent)
{
    QLabel *value = plainLabel(text, parent);
    value->setObjectName(QString::fromLatin1(name));
    value->setWordWrap(true);
    value->setFont(textFont(kActionsValueSize));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setContentsMargins(0, kActionsValueMargin, 0, kActionsValueMargin);
    value->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(cssColour(Skin::current().textColour())));
    return value;
}

// A section of the card: its own column, inset on every side.
QVBoxLayout *sectionColumn(QWidget *section)
{
    // With no spacing of its own the column shows just the gaps added by hand. In the link section
    // the 6 pixels after the heading and the value label's own top margin of 8 put 14 above the
    // text; below it 8 and 10 make 18.
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(kActionsInset, kActionsInset, kActionsInset, kActionsInset);
    column->setSpacing(0);
    return column;
}

// Equal stretch shares the width evenly, and with a null second button the first takes it all. The
// row has no parent until the caller's addLayout takes it over.
QHBoxLayout *buttonRow(QPushButton *first, QPushButton *second)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kActionsButtonGap);
    row->addWidget(first, 1);
    if (second)
        row->addWidget(second, 1);
    return row;
}

// Turns an empty text into none, so that a set m_link or m_code has something to show and a plain
// test of it decides about a whole section.
std::optional<QString> presentText(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

QRect shareAnchorRect(const QWidget *context)
{
    const QWidget *root = rootNavigatorKey().currentContext();
    // Null candidates are skipped inside the loop, so neither needs a check before. A context of
    // 300 by 200 with its corner at 40, 60 on the screen gives QRect(40, 60, 300, 200).
    for (const QWidget *candidate : {context, root}) {
        if (!candidate || candidate->width() <= 0 || candidate->height() <= 0)
            continue;
        return QRect(candidate->mapToGlobal(QPoint(0, 0)), candidate->size());
    }
    return QRect(0, 0, 1, 1);
}

// buildLayout has to come before retranslate, which sets the poster section's texts without
// testing for null. The page's two fields are held as QPointer, so they turn null should the page
// delete them before the card.
PosterShareActions::PosterShareActions(std::function<void()> onShare, std::function<void()> onSave,
                                       std::optional<QString> link, QString linkLabel, std::optional<QString> code,
                                       QString codeLabel, QString kind, QLineEdit *senderController,
                                       QPlainTextEdit *messageController, QWidget *parent)
    : QFrame(parent), m_onShare(std::move(onShare)), m_onSave(std::move(onSave)), m_link(presentText(std::move(link))),
      m_linkLabel(std::move(linkLabel)), m_code(presentText(std::move(code))), m_codeLabel(std::move(codeLabel)),
      m_kind(std::move(kind)), m_sender(senderController), m_message(messageController)
{
    setObjectName(QStringLiteral("posterShareActions"));
    setKitRole(this, "card");
    buildLayout();
    retranslate();
    connect(&LocaleModel::instance(), &Listenable::changed, this, &PosterShareActions::retranslate);
}

PosterShareActions::~PosterShareActions() = default;

// Runs once, from the constructor, as a widget takes only one layout. The blocks stand in screen
// order, which is why m_code is tested twice: its e-mail and code sections lie before and after
// the link.
void PosterShareActions::buildLayout()
{
    const Skin &skin = Skin::current();
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    // The poster itself: the page saves and shares the image.
    auto *poster = new QWidget(this);
    poster->setObjectName(QStringLiteral("posterImageSection"));
    QVBoxLayout *posterColumn = sectionColumn(poster);
    m_posterTitle = headingLabel(QString(), poster);
    posterColumn->addWidget(m_posterTitle);
    posterColumn->addSpacing(kActionsTitleGap);
    m_saveImage = actionsButton("posterSaveImage", kActionsSaveGlyph, skin.textColour(), ButtonStyleName::Wide, poster);
    m_shareImage = actionsButton("posterShareImage", kActionsShareGlyph, skin.values().compactLabel,
                                 ButtonStyleName::Compact, poster);
    connect(m_saveImage, &QPushButton::clicked, this, [this] {
        // The callback may be an empty std::function, and calling that would throw
        // std::bad_function_call; an unset action leaves the button without effect.
        if (m_onSave)
            m_onSave();
    });
    connect(m_shareImage, &QPushButton::clicked, this, [this] {
        if (m_onShare)
            m_onShare();
    });
    posterColumn->addLayout(buttonRow(m_saveImage, m_shareImage));
    card->addWidget(poster);

    if (m_code) {
        card->addWidget(insetDivider(this));
        m_emailSection = new QWidget(this);
        m_emailSection->setObjectName(QStringLiteral("posterEmailSection"));
        QVBoxLayout *column = sectionColumn(m_emailSection);
        m_emailTitle = headingLabel(QString(), m_emailSection);
        column->addWidget(m_emailTitle);
        column->addSpacing(kActionsTitleGap);
        EmailCompletionFieldOptions options;
        options.hint = translate(QStringLiteral("code_email_hint"), QString());
        // Typing after a refusal takes the refusal away; Enter only completes, it never sends.
        options.onChanged = [this](const QString &) {
            if (m_errorText)
                setErrorText(std::nullopt);
        };
        options.onSubmit = [this](const QString &) {
            if (QLineEdit *edit = emailEdit()) {
                edit->setFocus(Qt::OtherFocusReason);
                edit->setCursorPosition(int(edit->text().size()));
            }
        };
        m_emailField = new EmailCompletionField(std::move(options), m_emailSection);
        column->addWidget(m_emailField);
        m_progress = thinProgressBar(m_emailSection);
        m_progress->setObjectName(QStringLiteral("posterEmailProgress"));
        m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                                 " QProgressBar::chunk { background: %2; }")
                                      .arg(cssColour(kDividerColour), cssColour(kActionsProgressBlue)));
        // A widget of fixed height, not addSpacing: a spacing item cannot be hidden, and the 12
        // pixels should take up room only while the bar shows. setSending shows and hides the two
        // together.
        m_progressGap = new QWidget(m_emailSection);
        m_progressGap->setFixedHeight(kActionsProgressGap);
        column->addWidget(m_progressGap);
        column->addWidget(m_progress);
        m_progressGap->hide();
        m_progress->hide();
        column->addSpacing(kActionsTitleGap);
        m_send = actionsButton("posterSendEmail", kActionsEmailGlyph, skin.values().compactLabel,
                               ButtonStyleName::Compact, m_emailSection);
        connect(m_send, &QPushButton::clicked, this, [this] { detach(sendGiftCodeEmail()); });
        column->addWidget(m_send);
        card->addWidget(m_emailSection);
    }

    if (m_link) {
        card->addWidget(insetDivider(this));
        m_linkSection = new QWidget(this);
        m_linkSection->setObjectName(QStringLiteral("posterLinkSection"));
        QVBoxLayout *column = sectionColumn(m_linkSection);
        m_linkTitle = headingLabel(m_linkLabel, m_linkSection);
        column->addWidget(m_linkTitle);
        column->addSpacing(kActionsValueGap);
        column->addWidget(actionsValue("posterLinkText", *m_link, m_linkSection));
        column->addSpacing(kActionsTitleGap);
        m_copyLink = actionsButton("posterCopyLink", kActionsCopyGlyph, skin.values().compactLabel,
                                   ButtonStyleName::Compact, m_linkSection);
        m_shareLink = actionsButton("posterShareLink", kActionsShareGlyph, skin.values().compactLabel,
                                    ButtonStyleName::Compact, m_linkSection);
        connect(m_copyLink, &QPushButton::clicked, this, [this] { detach(copyToClipboard(this, *m_link, *m_link)); });
        connect(m_shareLink, &QPushButton::clicked, this, [this] { detach(shareLink()); });
        column->addLayout(buttonRow(m_copyLink, m_shareLink));
        card->addWidget(m_linkSection);
    }

    if (m_code) {
        card->addWidget(insetDivider(this));
        m_codeSection = new QWidget(this);
        m_codeSection->setObjectName(QStringLiteral("posterCodeSection"));
        QVBoxLayout *column = sectionColumn(m_codeSection);
        m_codeTitle = headingLabel(m_codeLabel, m_codeSection);
        column->addWidget(m_codeTitle);
        column->addSpacing(kActionsValueGap);
        auto *row = new QHBoxLayout;
        row->setSpacing(kActionsButtonGap);
        row->addWidget(actionsValue("posterCodeText", *m_code, m_codeSection), 1);
        m_copyCode = actionsButton("posterCopyCode", kActionsCopyGlyph, skin.values().compactLabel,
                                   ButtonStyleName::Compact, m_codeSection);
        // Replaces the Expanding policy from actionsButton: with stretch 1 the code takes the
        // spare width and the button stays about as wide as its text needs.
        m_copyCode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(m_copyCode, &QPushButton::clicked, this, [this] { detach(copyToClipboard(this, *m_code, *m_code)); });
        row->addWidget(m_copyCode);
        column->addLayout(row);
        card->addWidget(m_codeSection);
    }
}

QLineEdit *PosterShareActions::emailEdit() const
{
    return m_emailField ? m_emailField->lineEdit() : nullptr;
}

// Also the first fill of the texts, not just a refresh. The headings of the link and code sections
// are left out, since they show labels the caller passed in ready made.
void PosterShareActions::retranslate()
{
    const QString shareLabel = translateFirst({QStringLiteral("share_action_btn"), QStringLiteral("share")});
    m_posterTitle->setText(translate(QStringLiteral("poster_label")));
    m_saveImage->setText(translate(QStringLiteral("save")));
    m_shareImage->setText(shareLabel);
    if (m_emailSection) {
        m_emailTitle->setText(translate(QStringLiteral("code_email_title")));
        emailEdit()->setPlaceholderText(translate(QStringLiteral("code_email_hint"), QString()));
        m_send->setText(translate(QStringLiteral("code_email_btn")));
        if (m_errorText)
            m_emailField->setErrorText(*m_errorText);
    }
    if (m_linkSection) {
        m_copyLink->setText(translate(QStringLiteral("copy_to_clipboard")));
        m_shareLink->setText(shareLabel);
    }
    if (m_codeSection)
        // The tables word "copy_to_clipboard" for links ("Copy link"); beside a code the plain "copy" reads right.
        m_copyCode->setText(translateFirst({QStringLiteral("copy"), QStringLiteral("copy_to_clipboard")}));
    // Has to stay last: it copies the texts just set into the accessible names. findChildren
    // searches the whole tree below the card, so a button added later is covered without a line of
    // its own.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAccessibleName(button->text());
}

void PosterShareActions::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
}

// m_sending is what stops a second e-mail, also when sendGiftCodeEmail is called directly; the
// disabled button only shows it. m_progressGap is made with m_progress, so one test covers both.
void PosterShareActions::setSending(bool sending)
{
    m_sending = sending;
    if (m_send)
        m_send->setEnabled(!sending);
    if (m_progress) {
        m_progress->setVisible(sending);
        m_progressGap->setVisible(sending);
    }
}

// Keeps the stored line and the one on screen in step; none reaches the field as an empty text.
void PosterShareActions::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    if (m_emailField)
        m_emailField->setErrorText(m_errorText.value_or(QString()));
}

QCoro::Task<> PosterShareActions::sendGiftCodeEmail()
{
    // No co_await stands between this test and setSending(true), so on the one UI thread a second
    // click cannot get in between. Without a code there is no address field, and the call ends
    // here.
    if (m_sending || !m_emailField)
        co_return;
    const QString address = m_emailField->text().trimmed();
    if (!isEmailAddress(address)) {
        setErrorText(translate(QStringLiteral("email_invalid")));
        co_return;
    }
    // May be null; that is left to the try block, so a missing model ends like a failed request.
    UserModel *users = readStore<UserModel>(this);
    EmailPoster poster;
    poster.to = address;
    // All that the mail needs is read before the first suspension, so edits made while it runs do
    // not change what is sent.
    poster.message = m_message ? m_message->toPlainText() : QString();
    poster.passType = m_kind;
    poster.senderName = m_sender ? m_sender->text() : QString();
    poster.redeemCode = m_code;
    poster.qrLink = m_link;

    // Becomes null when the card is destroyed. It has to be taken before the await, since
    // afterwards `this` may dangle.
    const QPointer<PosterShareActions> self(this);
    setSending(true);
    // Kept rather than handled in the catch block, so that the test of `self` comes before either
    // outcome touches a member.
    std::exception_ptr failure;
    try {
        if (!users)
            throw MessageException(std::nullopt);
        QCoro::Task<> sending = sendEmailPoster(*users, std::move(poster));
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The card went while the request ran: nothing is left to show the outcome on.
    if (!self)
        co_return;
    if (failure) {
        if (!users)
            debugLog(QStringLiteral("The poster e-mail has no account model to send with"));
        const std::optional<QString> message = errorMessageOf(failure);
        // A message carried by the failure wins; without one, or with an empty one, the general
        // "error_503" text shows. The address stays in the field, so the user can send again.
        setErrorText(message && !message->isEmpty() ? *message : translate(QStringLiteral("error_503")));
        setSending(false);
        co_return;
    }
    setSending(false);
    // The error goes before the field is emptied, so an onChanged call caused by the emptying
    // finds nothing left to clear.
    setErrorText(std::nullopt);
    m_emailField->setText(QString());

    AppDialogConfig config;
    config.icon = new IconView(icons::kSuccessCheck, kActionsSuccessIconSize, Skin::current().accent());
    // The kind's own wording is named first: for a kind of "gift" the keys are
    // "gift_code_email_success_title" and then "code_email_success_title".
    config.title = translateFirst({m_kind + QStringLiteral("_code_email_success_title"),
                                   QStringLiteral("code_email_success_title")});
    config.message = translateFirst({m_kind + QStringLiteral("_code_email_success_msg"),
                                     QStringLiteral("code_email_success_msg")},
                                    address, {{QStringLiteral("email"), address}});
    showAppDialog(this, std::move(config), {true, QStringLiteral("posterEmailSentDialog")});
}

QCoro::Task<> PosterShareActions::shareLink()
{
    if (!m_link)
        co_return;
    const QPointer<PosterShareActions> self(this);
    // A copy in the coroutine's frame, which outlives the card if that is deleted while the share
    // runs.
    const QString link = *m_link;
    // Doubles as the outcome: it stays empty unless something went wrong, and only then is the
    // user told.
    QString detail;
    try {
        // The shared pointer is held across the await, so the service stays alive until its answer
        // is in.
        std::shared_ptr<platform::Share> share = platform::registry().find<platform::Share>();
        if (!share) {
            detail = QStringLiteral("no share service");
        } else {
            // The desktop's share opens a new mail, no sheet: `shareAnchorRect` has nothing to point at.
            QCoro::Task<platform::ShareResult> sharing = share->shareText(link, QString());
            const platform::ShareResult result = co_await std::move(sharing);
            if (result == platform::ShareResult::Unavailable)
                detail = QStringLiteral("no program to share with");
        }
    } catch (const std::exception &error) {
        detail = QString::fromUtf8(error.what());
    }
    // The order matters: `self` has to be tested before isVisible() is called through it. A card
    // that is hidden by now shows no snack bar.
    if (detail.isEmpty() || !self || !self->isVisible())
        co_return;
    showShareFailure(self, detail);
}

}  // namespace mirrow::app
