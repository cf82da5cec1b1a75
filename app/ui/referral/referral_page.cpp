/*
 * Lays out the points page's cards once and refills them when the account, plans, language or a
 * tab changes. The constructor builds the widgets and runs a first rebuild(); attachStores()
 * follows from the event loop and calls lookAtAccount(), which works out who is signed in and
 * starts the fetches. Changes go to scheduleRebuild(), which gathers them behind m_rebuildPending
 * into one rebuild(). Scrolling to a section runs a pending rebuild first, so that it measures the
 * new layout. The fetches are coroutines holding QPointers, because the page or a store may be
 * gone when they resume.
 */
#include "referral_page.h"

#include <QComboBox>
#include <cmath>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "agent_card.h"
#include "api/account/points_actions.h"
#include "api/account/vouchers.h"
#include "api/api_client.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/navigation/navigation.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_callbacks.h"
#include "core/router/store_providers.h"
#include "core/values/html_check.h"
#include "outcome_dialogs.h"
#include "referral_values.h"
#include "referral_widgets.h"
#include "store/store_model.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The age fetched data may have on an ordinary reload; lookAtAccount() puts 0 ms in its place for
// one round when another account takes over.
constexpr auto kDefaultReloadAge = std::chrono::milliseconds(60s);
constexpr int kReferralPageInset = 20;
constexpr int kWideButtonWidth = 400;
constexpr int kScrollMs = 400;
constexpr int kHighlightMs = 1200;

// Takes the two control points as CSS cubic-bezier() does. The end point is fixed at (1, 1), where
// Qt requires an easing spline to end.
QEasingCurve cubicCurve(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QString errorTextOf(std::exception_ptr error) { return errorMessageOf(error).value_or(QString()); }

// The reload's fetches report to the page only while it stands.
QCoro::Task<> refreshAgentThenChoose(QPointer<UserModel> users, std::chrono::milliseconds maxAge, QPointer<ReferralPage> page,
                                     std::function<void()> then)
{
    // The pointers are passed by value, so the coroutine keeps its own copies while suspended. A
    // store that is already gone ends the fetch before anything is dereferenced.
    if (!users)
        co_return;
    const std::optional<std::chrono::milliseconds> age = maxAge;
    std::function<void(const std::optional<AgentInfo> &)> onRecord;
    co_await refreshAgentStatus(*users, age, std::move(onRecord));
    // Asked after the await, since the page may have been closed while the fetch ran and `then`
    // works on its widgets.
    if (page)
        then();
}

QCoro::Task<> refreshOptionsThenCheck(QPointer<UserModel> users, std::chrono::milliseconds maxAge, QPointer<ReferralPage> page)
{
    if (!users)
        co_return;
    const std::optional<std::chrono::milliseconds> age = maxAge;
    co_await refreshWithdrawalOptions(*users, age);
    if (page)
        page->checkWithdrawalSelection();
}

QCoro::Task<> loadPointPlans(QPointer<StoreModel> store, QString token, std::chrono::milliseconds maxAge)
{
    if (!store)
        co_return;
    PlanLoadOptions options;
    options.maxAge = maxAge;
    // Every argument is a named value: a temporary made inside the awaited call can be destroyed twice.
    QString kind = QStringLiteral("point");
    std::optional<QString> asked = std::move(token);
    co_await store->loadPlans(std::move(kind), std::move(asked), std::move(options));
}

}  // namespace

// Creates the widgets that live as long as the page; rebuild() gives them their texts and changing
// contents. Whether withdrawal is offered is read once and stays fixed, because the number of
// points tabs depends on it.
ReferralPage::ReferralPage(TourRequests &tours, RegionAdRequests &regionAds, ReferralPageArgs args, QWidget *parent)
    : QWidget(parent),
      m_tours(tours),
      m_regionAds(regionAds),
      m_args(std::move(args)),
      m_withdrawEnabled(withdrawFeatureEnabled()),
      m_reloadMaxAge(kDefaultReloadAge)
{
    setObjectName(QStringLiteral("referralPage"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("referralSections"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kReferralPageInset, kReferralPageInset, kReferralPageInset, kReferralPageInset);
    column->setSpacing(16);

    m_header = pointsPageText({}, 18, true, Skin::current().textColour(), "referralHeader");
    column->addWidget(m_header);

    QVBoxLayout *referralColumn = nullptr;
    m_referralCard = pointsCard("referralCard", 10, referralColumn);
    m_referralColumn = referralColumn;
    column->addWidget(m_referralCard);

    QVBoxLayout *pointsColumn = nullptr;
    m_pointsCard = pointsCard("pointsCard", 20, pointsColumn);
    m_balanceLabel = pointsPageText({}, 22, true, Skin::current().accent(), "balanceLabel");
    m_balanceValue = pointsPageText(QStringLiteral("0"), 40, true, onPointsCardText(), "balanceValue");
    m_pointsTabs = new QTabBar;
    m_pointsTabs->setObjectName(QStringLiteral("pointsTabs"));
    m_pointsTabs->setExpanding(true);
    m_pointsTabs->setDrawBase(false);
    m_pointsTabs->setElideMode(Qt::ElideRight);
    m_pointsTabs->addTab(QString());
    // Has to be the second tab, as kWithdrawTab is 1. Without the feature the bar has index 0
    // alone, so code that uses kWithdrawTab checks m_withdrawEnabled first.
    if (m_withdrawEnabled)
        m_pointsTabs->addTab(QString());
    pointsColumn->addWidget(m_balanceLabel);
    pointsColumn->addWidget(m_balanceValue);
    pointsColumn->addWidget(m_pointsTabs);
    // The changing part sits in its own widget below the balance and the tabs, so
    // buildPointsContent() can clear m_pointsColumn without removing those.
    auto *pointsContent = new QWidget;
    m_pointsColumn = new QVBoxLayout(pointsContent);
    m_pointsColumn->setContentsMargins(0, 8, 0, 0);
    pointsColumn->addWidget(pointsContent);
    column->addWidget(m_pointsCard);

    QVBoxLayout *rulesColumn = nullptr;
    m_rulesCard = pointsCard("rulesCard", 20, rulesColumn);
    m_rulesTabs = new QTabBar;
    m_rulesTabs->setObjectName(QStringLiteral("rulesTabs"));
    m_rulesTabs->setExpanding(true);
    m_rulesTabs->setDrawBase(false);
    m_rulesTabs->addTab(QString());
    m_rulesTabs->addTab(QString());
    rulesColumn->addWidget(m_rulesTabs);
    auto *rulesContent = new QWidget;
    m_rulesColumn = new QVBoxLayout(rulesContent);
    m_rulesColumn->setContentsMargins(0, 0, 0, 0);
    rulesColumn->addWidget(rulesContent);
    column->addWidget(m_rulesCard);

    m_historyButton = pageButton(QStringLiteral("history_button"), "historyButton", false);
    connect(m_historyButton, &QPushButton::clicked, this, [] {
        openRoute(QStringLiteral("shareHistory"), rootNavigatorKey().currentContext());
    });
    column->addWidget(m_historyButton, 0, Qt::AlignHCenter);

    m_agentCard = new AgentCard;
    column->addWidget(m_agentCard);
    column->addStretch(1);

    m_scroll = pageScrollArea(m_content, "referralScroll");

    m_frame = new PageFrame({.body = m_scroll, .titleText = translate(QStringLiteral("share_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The stored index decides which tab buildPointsContent() fills. Comparing it first spares a
    // rebuild when the bar reports the index already shown.
    connect(m_pointsTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index != m_pointsTabIndex) {
            m_pointsTabIndex = index;
            scheduleRebuild();
        }
    });
    connect(m_rulesTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index != m_rulesTabIndex) {
            m_rulesTabIndex = index;
            scheduleRebuild();
        }
    });
    connect(&LocaleModel::instance(), &Listenable::changed, this, &ReferralPage::scheduleRebuild);

    // Fills in the texts before the stores are known: the balance is 0 and the lists of plans and
    // options are empty until lookAtAccount() has run.
    rebuild();
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &ReferralPage::attachStores, Qt::QueuedConnection);
}

ReferralPage::~ReferralPage() = default;

void ReferralPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scrolledOnce)
        return;
    // Set on the first show even when no section was asked for, so hiding and showing the page
    // again leaves the user's scroll position alone.
    m_scrolledOnce = true;
    if (m_args.scrollTo) {
        const QString section = *m_args.scrollTo;
        QTimer::singleShot(0, this, [this, section] { scrollToSection(section); });
    }
}

// Either store may be missing; the page then shows what it can without it. An account change needs
// a new look and perhaps fetches, a plan change just a rebuild. The direct call at the end is
// needed because the signals report later changes, not the state found now.
void ReferralPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    m_store = readStore<StoreModel>(this);
    if (m_users)
        connect(m_users, &Listenable::changed, this, &ReferralPage::lookAtAccount);
    if (m_store)
        connect(m_store, &Listenable::changed, this, &ReferralPage::scheduleRebuild);
    lookAtAccount();
}

// Compares the uid with that of the last look. "0" to "42" is the page opening and reloads within
// the default age. "42" to "77", or guest to "77", is another account and reloads with age 0. "42"
// to signed out reloads within the default age. "42" to "42" updates the balance and fetches
// nothing unless a reload is still owed.
void ReferralPage::lookAtAccount()
{
    const std::optional<QString> previous = m_currentUid;
    m_signedIn = m_users && m_users->isSignedIn();
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_currentUid = m_signedIn && user ? std::optional(user->uid.value_or(QString())) : std::nullopt;
    m_pointBalance = user ? user->point : 0;
    // Stays set until fetches are started. A reload put off by a running one is thus still owed at
    // the next notification, when the uid no longer differs.
    m_needsReload = m_needsReload || previous != m_currentUid;

    if (previous != QLatin1String("0") && previous != m_currentUid && m_currentUid) {
        // Another account took over: its data is fetched afresh and its rules choice made anew.
        m_reloadMaxAge = 0ms;
        m_agentRulesChecked = false;
        m_rulesTabs->setCurrentIndex(0);
    }

    if (m_needsReload) {
        const std::shared_ptr<ApiClient> api = m_users ? m_users->services().api : nullptr;
        const auto idle = [&](const QString &section, const QString &suffix) {
            NeedsRefreshOptions ask;
            ask.suffix = suffix;
            ask.useServerMark = false;
            return !api || api->needsRefresh(section, ask);
        };
        // A guest's reload fetches the plans alone, so the agent section is not asked about then.
        if (idle(QStringLiteral("plans"), QStringLiteral("point")) && (!m_signedIn || idle(QStringLiteral("agent_status"), {}))) {
            QPointer<ReferralPage> self(this);
            if (m_signedIn) {
                detach(refreshAgentThenChoose(m_users, m_reloadMaxAge, self, [self] {
                    if (self)
                        self->chooseAgentRulesTab();
                }));
                detach(refreshOptionsThenCheck(m_users, m_reloadMaxAge, self));
            }
            detach(loadPointPlans(m_store, user ? user->token : QString(), m_reloadMaxAge));
            // Cleared when the fetches start, whatever their outcome, so later notifications for
            // the same account do not start another round. The age is reset after the calls above
            // have taken their copies.
            m_needsReload = false;
            m_reloadMaxAge = kDefaultReloadAge;
        }
    }
    m_tours.showProductTour(QStringLiteral("share"));
    scheduleRebuild();
}

// Opens the agent's rules for an active agent, at most once per account. The flag is set before
// the test, so later refreshes leave the user's own choice of tab alone. Without an agent text
// buildRulesContent() hides the tab bar, hence the second condition.
void ReferralPage::chooseAgentRulesTab()
{
    if (m_agentRulesChecked)
        return;
    m_agentRulesChecked = true;
    if (m_users && agentStateOf(m_users->agentInfo()) == AgentState::Active &&
        !translate(QStringLiteral("rule_agent_body"), QString()).isEmpty())
        m_rulesTabs->setCurrentIndex(kAgentRulesTab);
}

QWidget *ReferralPage::sectionCard(const QString &section) const
{
    if (section == QLatin1String("referral"))
        return m_referralCard;
    if (section == QLatin1String("redeem") || section == QLatin1String("withdraw"))
        return m_pointsCard;
    if (section == QLatin1String("rules"))
        return m_rulesCard;
    if (section == QLatin1String("agent"))
        return m_agentCard;
    return nullptr;
}

// The tab is switched at once, the scrolling starts from the event loop. With withdrawal off,
// "withdraw" switches no tab but still scrolls to the points card.
void ReferralPage::scrollToSection(const QString &section)
{
    if (section == QLatin1String("withdraw") && m_withdrawEnabled)
        m_pointsTabs->setCurrentIndex(kWithdrawTab);
    else if (section == QLatin1String("redeem"))
        m_pointsTabs->setCurrentIndex(0);
    // After the tab's content is in place, so the card's position is the one it keeps.
    QTimer::singleShot(0, this, [this, section] {
        // Does the rebuild the tab switch asked for without waiting for its queued call, which
        // then finds the flag cleared and does nothing.
        if (m_rebuildPending)
            rebuild();
        QWidget *card = sectionCard(section);
        if (!card || !card->isVisible())
            return;
        // Brings the layout up to date now, as the card's position could otherwise be the one from
        // before the rebuild.
        m_content->layout()->activate();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The card's place is looked at on every step: content that arrives meanwhile (the plans, the
        // options) may still grow the page while it scrolls.
        QPointer<QWidget> target(card);
        auto *scroll = new QVariantAnimation(this);
        scroll->setDuration(kScrollMs);
        scroll->setEasingCurve(cubicCurve(0.42, 0, 0.58, 1));
        scroll->setStartValue(0.0);
        scroll->setEndValue(1.0);
        const int from = bar->value();
        connect(scroll, &QVariantAnimation::valueChanged, this, [this, bar, target, from](const QVariant &progress) {
            if (!target)
                return;
            // The clamp matters for the lower cards: one at y 900 with a bar maximum of 600 is
            // scrolled to 600. Going from 100 to 700, progress 0.5 gives 100 + 600 * 0.5 = 400.
            const int to = std::clamp(target->mapTo(m_content, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
            bar->setValue(from + int(std::lround((to - from) * progress.toDouble())));
        });
        // Waits for the movement to end, so the highlight's 1200 ms do not run out while the card
        // is still coming into view.
        connect(scroll, &QVariantAnimation::finished, this, [this, section] {
            if (section == QLatin1String("agent"))
                lightAgentCard();
        });
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void ReferralPage::lightAgentCard()
{
    m_agentCardLit = true;
    m_agentCard->setLit(true);
    QTimer::singleShot(kHighlightMs, this, [this] {
        m_agentCardLit = false;
        m_agentCard->setLit(false);
    });
}

// Several changes in one turn of the event loop cost one rebuild. The delay also protects callers:
// the plan selector asks for a rebuild from its own handler, and rebuild() replaces that very
// selector.
void ReferralPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_rebuildPending)
            rebuild();
    }, Qt::QueuedConnection);
}

void ReferralPage::rebuild()
{
    // Cleared first, so a change reported while the sections are being built queues another
    // rebuild instead of being lost.
    m_rebuildPending = false;
    if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("share_title")));
    m_header->setText(translate(QStringLiteral("share_header")));
    m_balanceLabel->setText(translate(QStringLiteral("balance_point")));
    m_balanceValue->setText(QString::number(m_pointBalance));
    m_pointsTabs->setTabText(0, translate(QStringLiteral("redeem_plan_label")));
    if (m_withdrawEnabled)
        m_pointsTabs->setTabText(kWithdrawTab, translate(QStringLiteral("withdraw_label")));
    m_rulesTabs->setTabText(0, translate(QStringLiteral("rule_normal_tab")));
    m_rulesTabs->setTabText(kAgentRulesTab, translate(QStringLiteral("rule_agent_tab")));
    m_historyButton->setText(translate(QStringLiteral("history_button")));
    buildReferralCard();
    buildPointsContent();
    buildRulesContent();
    buildAgentCard();
}

QPushButton *ReferralPage::pageButton(const QString &key, const char *name, bool fullWidthWhenNarrow)
{
    auto *button = new QPushButton(translate(key));
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(textFont(20, true));
    applyButtonStyle(button, ButtonStyleName::Wide);
    // On a large screen the button is 400 wide whatever the flag says. Otherwise false holds it to
    // its size hint, and true leaves the default size policy in place.
    if (DeviceContext::current().largeScreen)
        button->setFixedWidth(kWideButtonWidth);
    else if (!fullWidthWhenNarrow)
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QString ReferralPage::referralLink() const
{
    return m_currentUid ? buildReferralLink(navigationOf(this), *m_currentUid) : QString();
}

}  // namespace mirrow::app
