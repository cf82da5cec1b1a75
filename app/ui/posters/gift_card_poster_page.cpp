/*
 * Shows one gift card as a poster, with an editor and share actions while its state is "enable".
 * The first show looks up the account store and the card, fills the texts and builds the sections;
 * a card the store lacks stands in by its number until a refreshed list brings it. Typed texts
 * live in m_state, and each edit or reset ends in rebuild, which redraws the poster.
 * rebuildSections replaces the editor, actions and details as well, and is meant for a change of
 * the card itself.
 */
#include "gift_card_poster_page.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "api/account/vouchers.h"
#include "api/session/user.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "gift_card_details.h"
#include "gift_poster_texts.h"
#include "poster_share_actions.h"
#include "poster_text_editor.h"
#include "poster_view.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/store/coupons/store_credit_poster.h"

namespace mirrow::app {
namespace {

constexpr const char *kGiftMessagePreference = "store_credit_poster_msg";
constexpr int kPageInset = 20;
constexpr int kPosterGap = 20;
constexpr int kSectionGap = 12;
constexpr int kMaxCodeInName = 64;
// How old the list of cards may be before a card it lacks is fetched again.
constexpr auto kCardListMaxAge = std::chrono::seconds(60);
constexpr int kSaveErrorMs = 4000;

}  // namespace

QString giftPosterFileName(const QString &code)
{
    static const QRegularExpression kUnsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString kept = code;
    kept.remove(kUnsafe);
    // Cut after the removal, so the limit counts kept characters only: "AB-12/34.x" becomes
    // "AB-1234x" and the file "mirrow_gift_AB-1234x.png".
    kept.truncate(kMaxCodeInName);
    return QStringLiteral("mirrow_gift_") + (kept.isEmpty() ? QStringLiteral("poster") : kept) + QStringLiteral(".png");
}

GiftCardPosterArgs GiftCardPosterArgs::fromRoute(const QVariantMap &parameters, bool fromApp)
{
    GiftCardPosterArgs args;
    const QVariant card = parameters.value(QStringLiteral("card"));
    // The stored type must be StoreCredit itself; a value of another type is ignored, not
    // converted.
    if (fromApp && card.metaType() == QMetaType::fromType<StoreCredit>())
        args.card = card.value<StoreCredit>();
    // A missing number becomes an empty string, which start() takes as nothing to look up.
    args.cardNo = posterRouteText(parameters, "card_no").value_or(QString());
    const std::optional<QString> link = posterRouteText(parameters, "gift_link");
    // A refused link leaves giftLink unset, and link() then builds one from the code and the
    // user's id.
    if (link && posterLinkAllowed(*link, QStringLiteral("store_credit_link"), fromApp))
        args.giftLink = link;
    return args;
}

GiftCardPosterPage::GiftCardPosterPage(GiftCardPosterArgs args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("GiftCardPosterPage"));
    initPosterPageState(m_state, this);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    m_column->setSpacing(0);
    // The host stays for the life of the page while rebuildSections swaps the widget inside it, so
    // the sections keep their place below the poster.
    m_sectionsHost = new QWidget(content);
    auto *host = new QVBoxLayout(m_sectionsHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_sectionsHost);
    m_column->addStretch(1);
    buildPosterPageFrame(this, content,
                         translateFirst({QStringLiteral("gift_poster_page_title"), QStringLiteral("store_credit_poster_page_title")}));
}

GiftCardPosterPage::~GiftCardPosterPage() = default;

void GiftCardPosterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears; the flag keeps a later one from loading
    // again over typed texts. The work waits for the first show because the store is read from the
    // view tree, which the page is not yet part of while being constructed.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void GiftCardPosterPage::start()
{
    m_users = readStore<UserModel>(this);
    // A card handed over wins over a number. With neither, m_card stays empty, and the page has no
    // editor, actions or details.
    if (m_args.card)
        m_card = m_args.card;
    else if (!m_args.cardNo.isEmpty())
        findGiftCard();
    // The texts come first, as building the sections compares them with the card and prints them
    // on the poster.
    setTextsFromCard();
    rebuildSections();
}

QString GiftCardPosterPage::uid() const
{
    // m_users turns null by itself when the store is destroyed, so it is checked on each call.
    if (!m_users || !m_users->user())
        return {};
    return m_users->user()->uid.value_or(QString());
}

QString GiftCardPosterPage::code() const
{
    if (m_card && !m_card->number.isEmpty())
        return m_card->number;
    return m_args.cardNo;
}

QString GiftCardPosterPage::link() const
{
    // The route's link wins over one built from the code, even if the card is found later.
    if (m_args.giftLink)
        return *m_args.giftLink;
    return buildStoreCreditLink(code(), uid());
}

// Editable and used are not opposites: a card in any third state is neither, and gets a poster
// without editor or actions.
bool GiftCardPosterPage::editable() const { return m_card && m_card->state == QLatin1String("enable"); }

bool GiftCardPosterPage::used() const { return m_card && m_card->state == QLatin1String("used"); }

// The comparison is with the card, not with the stored preferences, so it turns false once a save
// has brought back a card holding the typed texts.
bool GiftCardPosterPage::isPosterTextChanged() const
{
    // A card without stored texts differs from any text typed for it.
    const std::optional<QString> message = m_card ? m_card->message : std::nullopt;
    const std::optional<QString> sender = m_card ? m_card->senderName : std::nullopt;
    return message != m_state.messageText() || sender != m_state.senderText();
}

std::optional<StoreCredit> GiftCardPosterPage::cardOfNumber(const QString &number) const
{
    if (!m_users)
        return std::nullopt;
    for (const StoreCredit &credit : m_users->storeCredits())
        if (credit.number == number)
            return credit;
    return std::nullopt;
}

void GiftCardPosterPage::findGiftCard()
{
    // A card already in the store is used at once, without a request.
    if (std::optional<StoreCredit> found = cardOfNumber(m_args.cardNo)) {
        m_card = std::move(found);
        return;
    }
    // The placeholder carries only the number, which is enough for the code, the link and a first
    // poster while the list is fetched.
    StoreCredit placeholder;
    placeholder.number = m_args.cardNo;
    m_card = placeholder;
    if (!m_users)
        return;
    // The request can outlast the page, so the callback must not hold a plain pointer to it.
    QPointer<GiftCardPosterPage> self(this);
    RefreshStoreCreditsOptions options;
    const std::function<void()> onDone = [self] {
        if (!self)
            return;
        // If the new list lacks the number too, or the page is hidden by then, the placeholder
        // stays.
        if (std::optional<StoreCredit> found = self->cardOfNumber(self->m_args.cardNo); found && self->isVisible())
            self->adopt(*found);
    };
    options.onDone = onDone;
    options.maxAge = kCardListMaxAge;
    // Nobody awaits the refresh; the page hears of it only through onDone.
    QCoro::Task<> refresh = refreshStoreCredits(*m_users, std::move(options));
    detach(std::move(refresh));
}

void GiftCardPosterPage::adopt(const StoreCredit &card)
{
    m_card = card;
    setTextsFromCard();
    rebuildSections();
}

QString GiftCardPosterPage::defaultGiftPosterMessage() const
{
    // Without a card the plan's name is empty, and the message is filled in with that.
    const QString plan = m_card ? localizedValue(m_card->planName.toVariant()) : QString();
    return translateFirst({QStringLiteral("gift_poster_msg"), QString::fromLatin1(kGiftMessagePreference)}, QString(),
                          {{QStringLiteral("plan"), plan}});
}

void GiftCardPosterPage::setTextsFromCard()
{
    QString message;
    // Message and sender are settled separately, each from the card, then the preference, then the
    // default. A card with a message but no sender keeps its message and takes the preferred
    // sender. An empty text stored on the card still counts as its own.
    if (m_card && m_card->message)
        message = *m_card->message;
    else
        message = m_state.preference(QString::fromLatin1(kGiftMessagePreference)).value_or(defaultGiftPosterMessage());
    QString sender;
    if (m_card && m_card->senderName)
        sender = *m_card->senderName;
    else
        sender = m_state.preference(QString::fromLatin1(kSenderNamePreference)).value_or(defaultPosterSenderName());
    applyTexts(sender, message);
}

void GiftCardPosterPage::applyTexts(const QString &sender, const QString &message)
{
    // Through the editor while there is one, so its clear buttons follow; neither counts as an edit.
    if (m_editor)
        m_editor->setTexts(sender, message);
    else
        m_state.setTexts(sender, message);
}

void GiftCardPosterPage::persistGiftPosterTexts()
{
    // A card with its own texts keeps the typed ones only here until they are saved with it.
    if (!m_card || !m_card->message)
        m_state.setPreference(QString::fromLatin1(kGiftMessagePreference), m_state.messageText());
    if (!m_card || !m_card->senderName)
        m_state.setPreference(QString::fromLatin1(kSenderNamePreference), m_state.senderText());
    // Only the poster is redrawn: rebuildSections would delete the editor the user is typing in.
    rebuild();
}

void GiftCardPosterPage::resetGiftPosterTexts()
{
    // Unlike setTextsFromCard, a reset passes over the preferences, which hold the very edits
    // being dropped.
    const QString message = m_card && m_card->message ? *m_card->message : defaultGiftPosterMessage();
    const QString sender = m_card && m_card->senderName ? *m_card->senderName : defaultPosterSenderName();
    applyTexts(sender, message);
    // Mirrors persistGiftPosterTexts: a preference is removed only where the card has no text of
    // its own, so one the card did not use survives for other cards.
    if (!m_card || !m_card->message)
        m_state.removePreference(QString::fromLatin1(kGiftMessagePreference));
    if (!m_card || !m_card->senderName)
        m_state.removePreference(QString::fromLatin1(kSenderNamePreference));
    rebuild();
}

void GiftCardPosterPage::saveGiftPosterTexts()
{
    const QString number = m_card && !m_card->number.isEmpty() ? m_card->number : m_args.cardNo;
    // Without a number or a store there is nothing to save to; the typed texts stay on the page.
    if (number.isEmpty() || !m_users)
        return;
    QPointer<GiftCardPosterPage> self(this);
    const std::function<void(std::optional<StoreCredit>)> onDone = [self](std::optional<StoreCredit> card) {
        // The card arrives empty when the store's list does not hold this number, and m_card is
        // then left as it was. Otherwise rebuild is enough: the fields already show the saved
        // texts, and the save button goes off because they now match the card.
        if (self && card && self->isVisible()) {
            self->m_card = std::move(card);
            self->rebuild();
        }
    };
    // The service's refusal would otherwise pass unseen and the user believe the texts were kept.
    const std::function<void(std::exception_ptr)> onError = [self](std::exception_ptr error) {
        if (self && self->isVisible())
            MessageBar::post(self, posterTextsSaveErrorText(error), kSaveErrorMs);
    };
    QCoro::Task<> update =
        updateStoreCreditPosterTexts(*m_users, number, m_state.messageText(), m_state.senderText(), onDone, onError);
    detach(std::move(update));
}

void GiftCardPosterPage::saveImage()
{
    // The save is only started here; the image is made without waiting for the service's answer.
    saveGiftPosterTexts();
    const QString name = fileName();
    savePosterImage(this, m_state.boundaryKey, name,
                    translate(QStringLiteral("poster_saved"), std::nullopt, {{QStringLiteral("file"), savedPlace(name)}}));
}

void GiftCardPosterPage::shareImage()
{
    saveGiftPosterTexts();
    sharePosterImage(this, m_state.boundaryKey, fileName());
}

void GiftCardPosterPage::rebuild()
{
    StoreCreditPosterInputs inputs;
    inputs.code = code();
    const QString derived = link();
    // With neither code nor link the raw link of the route goes on, so the card can fall back to its
    // configured default link.
    inputs.link = inputs.code.isEmpty() && derived.isEmpty() ? m_args.giftLink : std::optional(derived);
    inputs.message = m_state.messageText();
    inputs.senderName = m_state.senderText();
    if (m_card)
        inputs.cardState = m_card->state;
    // The poster is created once and put at index 0, with the gap at 1, above the sections. Later
    // calls replace only its content, so the widget tied to boundaryKey stays the same for saving
    // and sharing.
    if (!m_poster) {
        m_poster = StoreCreditPoster::make(&m_state.boundaryKey, inputs, uid());
        m_column->insertWidget(0, m_poster, 0, Qt::AlignHCenter);
        m_column->insertSpacing(1, kPosterGap);
    } else {
        m_poster->setContent(storeCreditPoster(inputs, uid()));
    }
    // Edits and resets both pass through here, which keeps the save button in step with the texts.
    if (m_editor)
        m_editor->setSaveEnabled(isPosterTextChanged());
}

void GiftCardPosterPage::rebuildSections()
{
    // The fields go back to the page before the editor holding them goes.
    m_state.senderController->setParent(this);
    // Hidden explicitly, since a card that is not editable places the fields in no layout and they
    // must not appear loose on the page.
    m_state.senderController->hide();
    m_state.messageController->setParent(this);
    m_state.messageController->hide();
    // Takes the editor, actions and details with it as children, so their pointers are cleared
    // next, before applyTexts or rebuild could use them. On the first call it is null and nothing
    // is deleted.
    delete m_sections;
    m_editor = nullptr;
    m_actions = nullptr;
    m_details = nullptr;
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("giftPosterSections"));
    auto *column = new QVBoxLayout(m_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (editable()) {
        const std::function<void()> onChanged = [this] { persistGiftPosterTexts(); };
        const std::function<void()> onReset = [this] { resetGiftPosterTexts(); };
        const std::function<void()> onSave = [this] { saveGiftPosterTexts(); };
        m_editor = new PosterTextEditor(m_state.senderController, m_state.messageController, onChanged, onReset, onSave,
                                        isPosterTextChanged(), QStringLiteral("store_credit"));
        // Undoes the explicit hide above, which a new parent does not lift.
        m_state.senderController->show();
        m_state.messageController->show();
        column->addWidget(m_editor);
        column->addSpacing(kSectionGap);
        // The actions get link and code as they are now, and keep them until the sections are
        // built again.
        const QString derived = link();
        const QString shownCode = code();
        m_actions = new PosterShareActions(
            [this] { shareImage(); }, [this] { saveImage(); }, derived.isEmpty() ? std::nullopt : std::optional(derived),
            translateFirst({QStringLiteral("gift_link"), QStringLiteral("store_credit_link")}),
            shownCode.isEmpty() ? std::nullopt : std::optional(shownCode),
            translateFirst({QStringLiteral("gift_code_label"), QStringLiteral("store_credit_code_label")}),
            QStringLiteral("store_credit"), m_state.senderController, m_state.messageController);
        column->addWidget(m_actions);
    }
    if (m_card) {
        m_details = GiftCardDetails::makeIfNeeded(*m_card);
        if (m_details) {
            column->addSpacing(kSectionGap);
            column->addWidget(m_details);
        }
    }
    m_sectionsHost->layout()->addWidget(m_sections);
    // Comes last because it sets the save button of the editor made above; on the first run it
    // also creates the poster.
    rebuild();
}

}  // namespace mirrow::app
