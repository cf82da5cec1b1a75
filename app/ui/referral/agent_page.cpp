/*
 * Builds the form for an agent's wallet address and contact e-mail, with buttons to save, to go to
 * the share poster and, where enabled, to withdraw. The constructor makes the widgets and queues
 * attachStores(), which finds the user store and has fillFields() fill the form, again on store
 * changes until a fill succeeds. Values come from the known agent record, or else from the user's
 * e-mail followed by a refreshed record, and none of them replaces what the user has typed. Saving
 * runs as a coroutine behind a busy overlay and reports through a dialog.
 */
#include "agent_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "agent_card.h"
#include "api/account/points_actions.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/navigation/navigation.h"
#include "core/router/store_providers.h"
#include "outcome_dialogs.h"
#include "referral_values.h"
#include "referral_widgets.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/signin/signin_widgets.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kAgentRecordAge = std::chrono::milliseconds(60s);
constexpr int kAgentPageInset = 20;
constexpr int kAgentWideButton = 400;
constexpr int kSideBySideFrom = 350;
constexpr int kActionGap = 10;

QLabel *fieldLabel(const QString &text, const char *name)
{
    QLabel *label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(textFont(16, true));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

QPushButton *agentPageButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(textFont(20, true));
    applyButtonStyle(button, ButtonStyleName::Wide);
    return button;
}

// Hands the late agent record to the page while it stands.
QCoro::Task<> refreshAgentForPage(QPointer<UserModel> users, QPointer<AgentPage> page,
                                  std::function<void(const AgentInfo &)> fill)
{
    // The parameters are held by value, so they stay in the coroutine's frame until the refresh
    // ends, while the two guarded pointers notice if the store or the page has gone.
    if (!users)
        co_return;
    const std::optional<std::chrono::milliseconds> age = kAgentRecordAge;
    // An answer without a record leaves the fields as they are.
    std::function<void(const std::optional<AgentInfo> &)> onRecord = [page, fill](const std::optional<AgentInfo> &agent) {
        if (page && agent)
            fill(*agent);
    };
    co_await refreshAgentStatus(*users, age, std::move(onRecord));
}

}  // namespace

AgentPage::AgentPage(std::optional<TextCallback> onBack, QWidget *parent)
    : QWidget(parent), m_onBack(std::move(onBack)), m_withdrawEnabled(withdrawFeatureEnabled())
{
    setObjectName(QStringLiteral("agentPage"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("agentPageSections"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kAgentPageInset, kAgentPageInset, kAgentPageInset, kAgentPageInset);
    column->setSpacing(12);

    QWidget *description = serverTextView(translate(QStringLiteral("agent_desc")), Qt::AlignHCenter);
    description->setObjectName(QStringLiteral("agentDescription"));
    // The description may come back as an HTML view or as a plain label, and each needs its own
    // way to reach the 16-pixel text; the cast that doesn't match is simply passed over.
    if (auto *html = qobject_cast<HtmlContentView *>(description))
        html->document()->setDefaultStyleSheet(QStringLiteral("body { font-size: 16px; }"));
    if (auto *label = qobject_cast<QLabel *>(description)) {
        label->setFont(textFont(16));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    }
    column->addWidget(description);

    const Skin &skin = Skin::current();
    column->addWidget(fieldLabel(translate(QStringLiteral("usdt_wallet_addr")), "walletLabel"));
    m_wallet = new QLineEdit;
    m_wallet->setObjectName(QStringLiteral("walletField"));
    column->addWidget(textFieldDecoration(skin, m_wallet, translate(QStringLiteral("placeholder_usdt_wallet_addr"), QString())));
    column->addWidget(fieldLabel(translateFirst({QStringLiteral("agent_contact_email"), QStringLiteral("email")}), "agentEmailLabel"));
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("agentEmailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(textFieldDecoration(
        skin, m_email, translateFirst({QStringLiteral("placeholder_agent_contact_email"), QStringLiteral("placeholder_email")}, QString())));
    // textEdited reports the user's typing but not setText(), so filling the fields from code
    // doesn't mark them as touched.
    connect(m_wallet, &QLineEdit::textEdited, this, [this] { m_walletTouched = true; });
    connect(m_email, &QLineEdit::textEdited, this, [this] { m_emailTouched = true; });
    // Enter leads from the wallet to the e-mail field, and from there it saves.
    connect(m_wallet, &QLineEdit::returnPressed, this, [this] { m_email->setFocus(); });
    connect(m_email, &QLineEdit::returnPressed, this, &AgentPage::saveAgentInfo);

    m_save = agentPageButton(translate(QStringLiteral("save")), "agentSaveButton");
    if (DeviceContext::current().largeScreen)
        m_save->setFixedWidth(kAgentWideButton);
    connect(m_save, &QPushButton::clicked, this, &AgentPage::saveAgentInfo);
    column->addSpacing(8);
    if (DeviceContext::current().largeScreen)
        column->addWidget(m_save, 0, Qt::AlignHCenter);
    else
        column->addWidget(m_save);

    m_actions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actions->setSpacing(kActionGap);
    m_share = agentPageButton(translate(QStringLiteral("go_to_share_btn")), "goToShareButton");
    connect(m_share, &QPushButton::clicked, this, [this] {
        // Read at the click rather than when the button is made, so the poster gets the user of
        // that moment. Without a user the uid is empty, and the link is whatever is built for an
        // empty code.
        const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
        const QString uid = user ? user->uid.value_or(QString()) : QString();
        const QString link = buildReferralLink(navigationOf(this), uid);
        openRoute(QStringLiteral("sharePoster"), this,
                  {.params = QVariantMap{{QStringLiteral("uid"), uid}, {QStringLiteral("referral_link"), link}},
                   .replaceTop = true});
    });
    m_actions->addWidget(m_share, 1);
    // The feature is asked about once, at construction. Where it is off there is no withdraw
    // button, which is why the locale handler checks m_withdraw before setting its text.
    if (m_withdrawEnabled) {
        m_withdraw = agentPageButton(translate(QStringLiteral("agent_withdraw_btn")), "agentWithdrawButton");
        connect(m_withdraw, &QPushButton::clicked, this, &AgentPage::withdraw);
        m_actions->addWidget(m_withdraw, 1);
    }
    column->addLayout(m_actions);
    column->addStretch(1);

    QScrollArea *scroll = pageScrollArea(m_content, "agentPageScroll");

    m_frame = new PageFrame({.body = scroll, .titleText = translate(QStringLiteral("agent_page_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] {
        retitle(m_frame, translate(QStringLiteral("agent_page_title")));
        m_save->setText(translate(QStringLiteral("save")));
        m_share->setText(translate(QStringLiteral("go_to_share_btn")));
        if (m_withdraw)
            m_withdraw->setText(translate(QStringLiteral("agent_withdraw_btn")));
    });
    // Queued so that it runs from the event loop once the constructor has returned, which gives
    // the creator time to place the page before readStore() is called with it. Qt drops the call
    // if the page is destroyed first.
    QMetaObject::invokeMethod(this, &AgentPage::attachStores, Qt::QueuedConnection);
}

void AgentPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    // Connected before the first attempt, so that a user or record arriving later gets the form
    // filled through the same method.
    if (m_users)
        connect(m_users, &Listenable::changed, this, &AgentPage::fillFields);
    fillFields();
    arrangeActions();
}

// Fills the form once. As long as nobody is signed in and no record is known, m_loaded stays false
// and the next store change tries again.
void AgentPage::fillFields()
{
    if (m_loaded || !m_users)
        return;
    if (const std::optional<AgentInfo> &agent = m_users->agentInfo()) {
        fillUntouched(agent->usdt_wallet_address, agent->email);
        m_loaded = true;
        return;
    }
    if (!m_users->isSignedIn())
        return;
    const std::optional<User> &user = m_users->user();
    // Without a record the wallet keeps its present text, and the user's own e-mail stands in
    // until the refreshed record arrives.
    fillUntouched(m_wallet->text(), user ? user->email.value_or(QString()) : QString());
    // Set before the refresh starts: if the store changes in the meantime, this method is called
    // again and has to return at once instead of starting another refresh.
    m_loaded = true;
    QPointer<AgentPage> self(this);
    detach(refreshAgentForPage(m_users, self, [self](const AgentInfo &agent) {
        if (self)
            self->fillUntouched(agent.usdt_wallet_address, agent.email);
    }));
}

// Each field is guarded by itself: after the user has typed a wallet address, a late record can
// still fill in the e-mail.
void AgentPage::fillUntouched(const QString &wallet, const QString &email)
{
    if (!m_walletTouched)
        m_wallet->setText(wallet);
    if (!m_emailTouched)
        m_email->setText(email);
}

bool AgentPage::actionsSideBySide() const { return m_actions->direction() == QBoxLayout::LeftToRight; }

void AgentPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeActions();
}

void AgentPage::arrangeActions()
{
    // The content's side insets are taken off first. A page 390 wide leaves 350 and puts the
    // buttons side by side; at 389 they are stacked.
    const int available = width() - 2 * kAgentPageInset;
    m_actions->setDirection(available >= kSideBySideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void AgentPage::withdraw()
{
    if (m_onBack && m_onBack->call) {
        // Copied before the page is popped, because the callback has to outlive the page that
        // holds it. It is called after the pop, once this page has been told to leave.
        const TextCallback onBack = *m_onBack;
        popPageOf(this);
        onBack.call(QStringLiteral("withdraw"));
        return;
    }
    // With no callback to hand the request back to, the share page is opened and told through
    // "scrollTo" which part to show.
    openRoute(QStringLiteral("share"), this, {.params = QVariantMap{{QStringLiteral("scrollTo"), QStringLiteral("withdraw")}}});
}

void AgentPage::saveAgentInfo()
{
    // The save button and Enter in the e-mail field both end up here, so this one check stops a
    // second save while the first is running.
    if (m_busy)
        return;
    detach(runSave());
}

QCoro::Task<> AgentPage::runSave()
{
    if (!m_users)
        co_return;
    // The page can be closed while the request is under way, so both result handlers look at this
    // guarded pointer before showing a dialog on it.
    QPointer<AgentPage> self(this);
    const std::function<void()> done = startBusyOverlay(this, [this](bool busy) { m_busy = busy; });
    const auto onSuccess = [self](const std::optional<AgentInfo> &) {
        if (self)
            showOutcomeDialog(self, {OutcomeKind::Success, translate(QStringLiteral("agent_save_success_title")),
                                     translate(QStringLiteral("agent_save_success_msg"), QString())});
    };
    // The failure title has a second key to fall back on, and an error without a message of its
    // own gives a dialog with an empty text.
    const auto onError = [self](std::exception_ptr error) {
        if (self)
            showOutcomeDialog(self, {OutcomeKind::Error,
                                     translateFirst({QStringLiteral("agent_update_failed_title"), QStringLiteral("agent_apply_failed_title")}),
                                     errorMessageOf(error).value_or(QString())});
    };
    // Both texts are taken before the first suspension, so what is typed while the request runs is
    // not part of this save.
    std::optional<QString> email = m_email->text();
    std::optional<QString> wallet = m_wallet->text();
    auto running = settled(updateAgentInfo(*m_users, std::move(email), std::move(wallet)));
    const FlowOutcome<std::optional<AgentInfo>> outcome = co_await std::move(running);
    // The busy state ends first, in every outcome; a dropped action shows nothing.
    done();
    // Picks the handler that fits the outcome; with the busy state already over, the dialog
    // doesn't open beneath the overlay.
    deliverOutcome(outcome, onSuccess, onError);
}

}  // namespace mirrow::app
