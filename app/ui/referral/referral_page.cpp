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
#include "api/session/flow_failure.h"
#include "api/account/points_actions.h"
#include "api/account/vouchers.h"
#include "api/api_client.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/helpers/html_check.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_callbacks.h"
#include "core/router/store_providers.h"
#include "outcome_dialogs.h"
#include "referral_values.h"
#include "referral_widgets.h"
#include "store/store_model.h"
#include "ui/home/guest_dialogs.h"
#include "ui/home/home_hooks.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/shell_services.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultReloadAge = std::chrono::milliseconds(60s);
constexpr int kReferralPageInset = 20;
constexpr int kWideButtonWidth = 400;
constexpr int kQrSide = 160;
constexpr int kScrollMs = 400;
constexpr int kHighlightMs = 1200;
constexpr int kAgentNoticeMs = 4000;
constexpr int kWithdrawTab = 1;
constexpr int kAgentRulesTab = 1;
const QColor kProductBoxFill = QColor::fromRgba(0xFF313F53);
const QColor kOptionText = QColor::fromRgba(0xDD000000);

// Titles, balances and labels in the sizes the page uses.
QLabel *pageText(const QString &text, int pixelSize, bool bold, const QColor &colour = {}, const char *name = nullptr)
{
    QLabel *label = plainLabel(text);
    label->setFont(textFont(pixelSize, bold));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    if (colour.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QColor onCardText() { return aliasSkinShowing() ? QColor(Qt::black) : QColor(Qt::white); }

// A raised card of the page: the skin's card fill, rounded, holding a column with `inset` inside.
QFrame *raisedCard(const char *name, int inset, QVBoxLayout *&column)
{
    auto *card = new QFrame;
    card->setObjectName(QString::fromLatin1(name));
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                            .arg(QString::fromLatin1(name), cssColour(aliasSkinShowing() ? QColor(Qt::white) : kProductBoxFill)));
    column = new QVBoxLayout(card);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(8);
    return card;
}

QEasingCurve cubicCurve(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// A drop-down in the look of the app's text fields; its items in 0xDD000000, the chosen one in the accent.
QComboBox *selectorField(const char *name, const QString &hint)
{
    auto *field = new QComboBox;
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    field->setMinimumContentsLength(8);
    field->setMinimumHeight(44);
    field->setFont(textFont(16));
    field->setStyleSheet(QStringLiteral("QComboBox { background: white; color: %1; border: 1px solid black;"
                                        " border-radius: 4px; padding: 6px 8px; }"
                                        " QComboBox:disabled { background: #E0E0E0; }"
                                        " QComboBox QAbstractItemView { background: white; }")
                             .arg(cssColour(kOptionText)));
    return field;
}

QString errorTextOf(std::exception_ptr error) { return errorMessageOf(error).value_or(QString()); }

// The reload's fetches report to the page only while it stands.
QCoro::Task<> refreshAgentThenChoose(QPointer<UserModel> users, std::chrono::milliseconds maxAge, QPointer<ReferralPage> page,
                                     std::function<void()> then)
{
    if (!users)
        co_return;
    const std::optional<std::chrono::milliseconds> age = maxAge;
    std::function<void(const std::optional<AgentInfo> &)> onRecord;
    co_await refreshAgentStatus(*users, age, std::move(onRecord));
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

// Runs `action` once the dialog closed through its button, while `guard` stands.
QCoro::Task<> onDialogButton(AsyncResult<QVariant> closing, QPointer<QObject> guard, std::function<void()> then)
{
    const QVariant result = co_await closing;
    if (guard && result.toBool() && then)
        then();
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

ReferralPage::ReferralPage(ReferralPageArgs args, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_withdrawEnabled(withdrawFeatureEnabled()), m_reloadMaxAge(kDefaultReloadAge)
{
    setObjectName(QStringLiteral("referralPage"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("referralSections"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kReferralPageInset, kReferralPageInset, kReferralPageInset, kReferralPageInset);
    column->setSpacing(16);

    m_header = pageText({}, 18, true, Skin::current().textColour(), "referralHeader");
    column->addWidget(m_header);

    QVBoxLayout *referralColumn = nullptr;
    m_referralCard = raisedCard("referralCard", 10, referralColumn);
    m_referralColumn = referralColumn;
    column->addWidget(m_referralCard);

    QVBoxLayout *pointsColumn = nullptr;
    m_pointsCard = raisedCard("pointsCard", 20, pointsColumn);
    m_balanceLabel = pageText({}, 22, true, Skin::current().accent(), "balanceLabel");
    m_balanceValue = pageText(QStringLiteral("0"), 40, true, onCardText(), "balanceValue");
    m_pointsTabs = new QTabBar;
    m_pointsTabs->setObjectName(QStringLiteral("pointsTabs"));
    m_pointsTabs->setExpanding(true);
    m_pointsTabs->setDrawBase(false);
    m_pointsTabs->setElideMode(Qt::ElideRight);
    m_pointsTabs->addTab(QString());
    if (m_withdrawEnabled)
        m_pointsTabs->addTab(QString());
    pointsColumn->addWidget(m_balanceLabel);
    pointsColumn->addWidget(m_balanceValue);
    pointsColumn->addWidget(m_pointsTabs);
    auto *pointsContent = new QWidget;
    m_pointsColumn = new QVBoxLayout(pointsContent);
    m_pointsColumn->setContentsMargins(0, 8, 0, 0);
    pointsColumn->addWidget(pointsContent);
    column->addWidget(m_pointsCard);

    QVBoxLayout *rulesColumn = nullptr;
    m_rulesCard = raisedCard("rulesCard", 20, rulesColumn);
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
    m_scrolledOnce = true;
    if (m_args.scrollTo) {
        const QString section = *m_args.scrollTo;
        QTimer::singleShot(0, this, [this, section] { scrollToSection(section); });
    }
}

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

void ReferralPage::lookAtAccount()
{
    const std::optional<QString> previous = m_currentUid;
    m_signedIn = m_users && m_users->isSignedIn();
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_currentUid = m_signedIn && user ? std::optional(user->uid.value_or(QString())) : std::nullopt;
    m_pointBalance = user ? user->point : 0;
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
            m_needsReload = false;
            m_reloadMaxAge = kDefaultReloadAge;
        }
    }
    if (shellServices().showProductTour)
        shellServices().showProductTour(QStringLiteral("share"));
    scheduleRebuild();
}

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

void ReferralPage::scrollToSection(const QString &section)
{
    if (section == QLatin1String("withdraw") && m_withdrawEnabled)
        m_pointsTabs->setCurrentIndex(kWithdrawTab);
    else if (section == QLatin1String("redeem"))
        m_pointsTabs->setCurrentIndex(0);
    // After the tab's content is in place, so the card's position is the one it keeps.
    QTimer::singleShot(0, this, [this, section] {
        if (m_rebuildPending)
            rebuild();
        QWidget *card = sectionCard(section);
        if (!card || !card->isVisible())
            return;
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
            const int to = std::clamp(target->mapTo(m_content, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
            bar->setValue(from + int(std::lround((to - from) * progress.toDouble())));
        });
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
    if (DeviceContext::current().largeScreen)
        button->setFixedWidth(kWideButtonWidth);
    else if (!fullWidthWhenNarrow)
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QString ReferralPage::referralLink() const { return m_currentUid ? buildReferralLink(*m_currentUid) : QString(); }

void ReferralPage::buildReferralCard()
{
    clearLayout(m_referralColumn, true);
    const QColor accent = Skin::current().accent();
    if (m_currentUid) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("referralCodeBox"));
        box->setStyleSheet(QStringLiteral("QFrame#referralCodeBox { background: %1; border-radius: 12px; }")
                               .arg(cssColour(aliasSkinShowing() ? QColor(Qt::white) : kProductBoxFill)));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setSpacing(8);
        const QString qrHeader = translate(QStringLiteral("share_qr_code_header"), QString());
        if (!qrHeader.isEmpty())
            boxColumn->addWidget(pageText(qrHeader, 22, true, accent, "referralQrHeader"));
        const QString link = referralLink();
        if (!link.isEmpty()) {
            auto *qrBox = new QFrame;
            qrBox->setObjectName(QStringLiteral("referralQrBox"));
            qrBox->setStyleSheet(QStringLiteral("QFrame#referralQrBox { background: white; border-radius: 12px; }"));
            auto *qrColumn = new QVBoxLayout(qrBox);
            qrColumn->setContentsMargins(10, 10, 10, 10);
            auto *qr = new QrCodeView(link, kQrSide);
            qr->setObjectName(QStringLiteral("referralQr"));
            if (qr->encoded()) {
                qrColumn->addWidget(qr, 0, Qt::AlignCenter);
            } else {
                delete qr;
                qrColumn->addWidget(pageText(link, 16, true, Qt::black, "referralLinkText"));
            }
            boxColumn->addWidget(qrBox, 0, Qt::AlignHCenter);
        }
        boxColumn->addWidget(pageText(translate(QStringLiteral("share_code")), 22, true, accent, "shareCodeLabel"));
        boxColumn->addWidget(pageText(*m_currentUid, 40, true, onCardText(), "referralCode"));
        m_referralColumn->addWidget(box);
    }
    QPushButton *share = pageButton(QStringLiteral("share_button"), "shareButton", false);
    connect(share, &QPushButton::clicked, this, [this] {
        QVariantMap extra{{QStringLiteral("uid"), m_currentUid ? QVariant(*m_currentUid) : QVariant()},
                          {QStringLiteral("referral_link"), referralLink()}};
        openRoute(QStringLiteral("sharePoster"), this, {.params = std::move(extra)});
    });
    m_referralColumn->addWidget(share, 0, Qt::AlignHCenter);
}

void ReferralPage::buildPointsContent()
{
    m_balanceValue->setText(QString::number(m_pointBalance));
    clearLayout(m_pointsColumn, true);
    m_planSelector = nullptr;
    m_optionSelector = nullptr;
    if (m_withdrawEnabled && m_pointsTabIndex == kWithdrawTab)
        buildWithdrawTab(m_pointsColumn);
    else
        buildRedeemTab(m_pointsColumn);
}

void ReferralPage::buildRedeemTab(QVBoxLayout *column)
{
    QLabel *label = headingLabel(translate(QStringLiteral("plan_select_label")));
    label->setObjectName(QStringLiteral("planSelectLabel"));
    column->addWidget(label);
    const QList<Plan> plans = m_store ? m_store->pointPlans() : QList<Plan>();
    if (!m_selectedPlan && !plans.isEmpty())
        m_selectedPlan = plans.first();
    m_planSelector = selectorField("planSelector", translate(QStringLiteral("placeholder_plan_select"), QString()));
    fillSelector<Plan>(m_planSelector, plans, pointPlanLabel, [this](const Plan &plan) { return m_selectedPlan && plan == *m_selectedPlan; },
                       [this](const Plan &plan) {
                           m_selectedPlan = plan;
                           scheduleRebuild();
                       });
    column->addWidget(m_planSelector);
    if (!m_selectedPlan)
        return;
    QPushButton *redeem = pageButton(QStringLiteral("redeem_pass"), "redeemPassButton", true);
    connect(redeem, &QPushButton::clicked, this, [this] { confirmRedeem(QStringLiteral("plan")); });
    QPushButton *gift = pageButton(QStringLiteral("send_to_friend"), "sendToFriendButton", true);
    applyButtonStyle(gift, ButtonStyleName::Compact);
    addAliasOutline(gift);
    connect(gift, &QPushButton::clicked, this, [this] { confirmRedeem(QStringLiteral("store_credit")); });
    column->addWidget(redeem, 0, Qt::AlignHCenter);
    column->addWidget(gift, 0, Qt::AlignHCenter);
}

void ReferralPage::buildWithdrawTab(QVBoxLayout *column)
{
    const std::optional<AgentInfo> agent = m_users ? m_users->agentInfo() : std::nullopt;
    column->addWidget(headingLabel(translate(QStringLiteral("usdt_wallet_addr"))));
    const QString wallet = agent && !agent->usdt_wallet_address.isEmpty() ? agent->usdt_wallet_address
                                                                          : translate(QStringLiteral("not_applicable"));
    QLabel *walletText = pageText(wallet, 16, false, onCardText(), "walletAddress");
    walletText->setAlignment(Qt::AlignLeft);
    column->addWidget(walletText);
    column->addWidget(headingLabel(translate(QStringLiteral("withdraw_select_label"))));
    const QList<WithdrawalOption> options = m_users ? m_users->withdrawalOptions() : QList<WithdrawalOption>();
    m_optionSelector = selectorField("withdrawalSelector", translate(QStringLiteral("placeholder_withdraw_select"), QString()));
    fillSelector<WithdrawalOption>(
        m_optionSelector, options, withdrawalOptionLabel,
        [this](const WithdrawalOption &option) { return m_selectedOption && option.id == m_selectedOption->id; },
        [this](const WithdrawalOption &option) {
            m_selectedOption = option;
            scheduleRebuild();
        });
    column->addWidget(m_optionSelector);
    if (m_selectedOption) {
        QPushButton *submit = pageButton(QStringLiteral("withdraw_submit"), "withdrawSubmitButton", true);
        connect(submit, &QPushButton::clicked, this, &ReferralPage::startWithdrawal);
        column->addWidget(submit, 0, Qt::AlignHCenter);
    }
    const QString notice = translate(QStringLiteral("withdraw_notice"), QString());
    if (!notice.isEmpty()) {
        column->addSpacing(12);
        QColor fill = Skin::current().accent();
        fill.setAlphaF(0.10);
        QColor border = Skin::current().accent();
        border.setAlphaF(0.30);
        QLabel *box = pageText(notice, 14, false, {}, "withdrawNotice");
        box->setAlignment(Qt::AlignLeft);
        box->setStyleSheet(QStringLiteral("QLabel#withdrawNotice { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 12px; padding: 12px; }")
                               .arg(cssColour(onCardText()), cssColour(fill), cssColour(border)));
        column->addWidget(box);
    }
}

void ReferralPage::buildRulesContent()
{
    clearLayout(m_rulesColumn, true);
    const QString normalBody = translate(QStringLiteral("rule_normal_body"), QString());
    const QString normalHeader = translate(QStringLiteral("rule_normal_header"), QString());
    const QString agentBody = translate(QStringLiteral("rule_agent_body"), QString());
    const QString agentHeader = translate(QStringLiteral("rule_agent_header"), QString());
    const QColor accent = Skin::current().accent();
    const auto leftText = [&](const QString &text, int size, bool bold, const QColor &colour, const char *name) {
        QLabel *label = pageText(text, size, bold, colour, name);
        label->setAlignment(Qt::AlignLeft);
        m_rulesColumn->addWidget(label);
    };
    const auto headerAndBody = [&](const QString &header, const QString &body) {
        if (!header.isEmpty())
            leftText(header, 22, true, accent, "rulesHeader");
        if (containsHtml(body)) {
            auto *view = new HtmlContentView;
            view->setObjectName(QStringLiteral("rulesBody"));
            view->document()->setDefaultStyleSheet(QStringLiteral("body { font-size: 16px; }"));
            view->setHtml(body);
            m_rulesColumn->addWidget(view);
        } else {
            leftText(body, 16, false, onCardText(), "rulesBody");
        }
    };
    const bool agentRules = !agentBody.isEmpty();
    m_rulesTabs->setVisible(agentRules);
    if (agentRules && m_rulesTabIndex == kAgentRulesTab) {
        headerAndBody(agentHeader, agentBody);
    } else if (!normalBody.isEmpty()) {
        headerAndBody(normalHeader, normalBody);
    } else {
        leftText(translate(QStringLiteral("referral_header")), 22, true, accent, "rulesHeader");
        leftText(translate(QStringLiteral("share_method_header")), 18, true, accent, "shareMethodHeader");
        leftText(translate(QStringLiteral("share_method_body")), 16, false, onCardText(), "shareMethodBody");
        leftText(translate(QStringLiteral("point_reward_header")), 18, true, accent, "pointRewardHeader");
        leftText(translate(QStringLiteral("point_reward_body")), 16, false, onCardText(), "pointRewardBody");
        const QString footnote = translate(QStringLiteral("point_reward_footnote"), QString());
        if (!footnote.isEmpty()) {
            m_rulesColumn->addSpacing(5);
            leftText(footnote, 16, false, onCardText(), "pointRewardFootnote");
        }
    }
}

void ReferralPage::buildAgentCard()
{
    QVBoxLayout *column = m_agentCard->column();
    clearLayout(column, true);
    const AgentState state = agentStateOf(m_users ? m_users->agentInfo() : std::nullopt);
    const QColor warm = QColor::fromRgba(aliasSkinShowing() ? 0xFFEB363A : 0xFFF76525);
    struct Look {
        char32_t icon;
        QColor colour;
        QColor circle;
        const char *title;
        const char *description;
    };
    QColor warmCircle = warm;
    warmCircle.setAlphaF(0.15);
    const Look look = state == AgentState::Active
                          ? Look{0xE159, QColor::fromRgba(0xFF388E3C), QColor::fromRgba(0xFFC8E6C9), "agent_active_title", "agent_active_desc"}
                      : state == AgentState::InReview
                          ? Look{0xE325, warm, warmCircle, "agent_pending_title", "agent_pending_desc"}
                          : Look{0xE491, warm, warmCircle, "agent_inactive_title", "agent_inactive_desc"};
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *circle = new QFrame;
    circle->setObjectName(QStringLiteral("agentCardBadge"));
    circle->setFixedSize(48, 48);
    circle->setStyleSheet(QStringLiteral("QFrame#agentCardBadge { background: %1; border-radius: 24px; }").arg(cssColour(look.circle)));
    auto *circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(new IconView(look.icon, 28, look.colour), 0, Qt::AlignCenter);
    row->addWidget(circle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = headingLabel(translate(QString::fromLatin1(look.title)));
    title->setObjectName(QStringLiteral("agentCardTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *description = pageText(translate(QString::fromLatin1(look.description)), 14, false, onCardText(), "agentCardDescription");
    description->setAlignment(Qt::AlignLeft);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(12);
    const bool known = state != AgentState::NotAgent;
    QPushButton *button = pageButton(known ? QStringLiteral("agent_page_btn") : QStringLiteral("become_agent_btn"), "agentButton", true);
    if (known) {
        applyButtonStyle(button, ButtonStyleName::Compact);
        addAliasOutline(button);
    }
    connect(button, &QPushButton::clicked, this, &ReferralPage::pressAgentButton);
    column->addWidget(button, 0, Qt::AlignHCenter);
}

void ReferralPage::runPointAction(const QString &region, const QStringList &titleKeys, const QString &content,
                                  std::function<void()> action, PointCheck check)
{
    if (homeHooks().showRegionAd)
        homeHooks().showRegionAd(region);
    if (!m_signedIn) {
        detach(showAccountRequiredDialog(this));
        return;
    }
    if (check) {
        if (const std::optional<QString> code = check()) {
            showPointActionError(*code);
            return;
        }
    }
    QLabel *message = plainLabel(content);
    message->setObjectName(QStringLiteral("pointActionMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("color: black;"));
    ConfirmDialogConfig config;
    config.title = translateFirst(titleKeys);
    config.content = {message};
    config.showCancel = true;
    detach(onDialogButton(showConfirmDialog(this, std::move(config)), this, std::move(action)));
}

void ReferralPage::showPointActionError(const QString &code)
{
    const PointActionError error = pointActionErrorFor(code);
    OutcomeDialog dialog{error.kind, translate(error.titleKey), error.message, {}, false};
    if (error.action != PointErrorAction::None) {
        dialog.buttonLabel = translate(error.actionKey);
        dialog.showCloseIcon = true;
    }
    AsyncResult<QVariant> closed = showOutcomeDialog(this, dialog);
    if (error.action == PointErrorAction::None)
        return;
    QPointer<ReferralPage> self(this);
    detach(onDialogButton(std::move(closed), this, [self, action = error.action] {
        switch (action) {
        case PointErrorAction::ScrollToAgent:
            self->scrollToSection(QStringLiteral("agent"));
            break;
        case PointErrorAction::OpenAgentPage:
            self->openAgentPage();
            break;
        case PointErrorAction::ShowAgentRules:
            if (!translate(QStringLiteral("rule_agent_body"), QString()).isEmpty())
                self->m_rulesTabs->setCurrentIndex(kAgentRulesTab);
            self->scrollToSection(QStringLiteral("rules"));
            break;
        case PointErrorAction::None:
            break;
        }
    }));
}

void ReferralPage::openAgentPage()
{
    QPointer<ReferralPage> self(this);
    const TextCallback onBack{[self](const QString &section) {
        if (self)
            self->scrollToSection(section);
    }};
    openRoute(QStringLiteral("agentPage"), this, {.params = QVariantMap{{QStringLiteral("onBack"), QVariant::fromValue(onBack)}}});
}

void ReferralPage::confirmRedeem(const QString &kind)
{
    const qint64 cost = m_selectedPlan ? planPointCost(*m_selectedPlan) : 0;
    const QStringList titleKeys{QStringLiteral("redeem_") + kind + QStringLiteral("_confirmation_title"),
                                QStringLiteral("redeem_confirmation_title")};
    const QString message = translateFirst({QStringLiteral("redeem_") + kind + QStringLiteral("_confirmation_msg"),
                                            QStringLiteral("redeem_confirmation_msg")},
                                           QString(),
                                           {{QStringLiteral("points"), QString::number(cost)},
                                            {QStringLiteral("plan"), m_selectedPlan ? m_selectedPlan->nameText() : QString()},
                                            {QStringLiteral("devices"), QString::number(m_selectedPlan ? m_selectedPlan->link : 0)}});
    QPointer<ReferralPage> self(this);
    runPointAction(
        QStringLiteral("redeem_point"), titleKeys, message,
        [self, kind] {
            // The plan is read when the confirmation is accepted.
            if (self)
                detach(self->redeemSelectedPlan(self->m_selectedPlan ? self->m_selectedPlan->pid.value_or(QString()) : QString(), kind));
        },
        [self, cost]() -> std::optional<QString> {
            if (self && self->m_pointBalance < cost)
                return QStringLiteral("not enough score");
            return std::nullopt;
        });
}

QCoro::Task<> ReferralPage::redeemSelectedPlan(QString pid, QString kind)
{
    if (m_busy || !m_users)
        co_return;
    const QJsonValue planName = m_selectedPlan ? m_selectedPlan->name : QJsonValue();
    QPointer<ReferralPage> self(this);
    const std::function<void()> done = startBusyOverlay(this, [this](bool busy) { m_busy = busy; });
    const auto onError = [self](std::exception_ptr error) {
        if (!self)
            return;
        const QString message = errorTextOf(error);
        if (message == QLatin1String("not enough score"))
            showOutcomeDialog(self, {OutcomeKind::Warning, translate(QStringLiteral("point_insufficient_title")),
                                     translateFirst({QStringLiteral("redeem_point_insufficient_msg"), QStringLiteral("point_insufficient_msg")})});
        else
            showOutcomeDialog(self, {OutcomeKind::Error, translate(QStringLiteral("redeem_failed")), message});
    };
    const auto onSuccess = [self, planName, kind](const QJsonObject &reply) {
        if (!self)
            return;
        std::optional<StoreCredit> card;
        if (reply.value(QLatin1String("card")).isObject()) {
            QJsonObject fields{{QStringLiteral("plan_name"), planName}};
            const QJsonObject sent = reply.value(QLatin1String("card")).toObject();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                fields.insert(it.key(), it.value());
            card = storeCreditFromJson(fields);
        }
        const QJsonValue cardNo = reply.value(QLatin1String("cardno"));
        const QString code = !cardNo.isUndefined() && !cardNo.isNull() ? cardNo.toVariant().toString()
                                                                        : (card ? card->number : QString());
        const QString prefix = QStringLiteral("redeem_") + kind;
        const QString actionLabel = translateFirst({prefix + QStringLiteral("_success_action_btn"), QStringLiteral("redeem_success_action_btn")}, QString());
        OutcomeDialog dialog{OutcomeKind::Success,
                             translateFirst({prefix + QStringLiteral("_success"), QStringLiteral("redeem_success")}),
                             translateFirst({prefix + QStringLiteral("_success_msg"), QStringLiteral("redeem_success_msg")}, QString(),
                                            {{QStringLiteral("code"), code}}),
                             code.isEmpty() ? QString() : actionLabel, !code.isEmpty()};
        AsyncResult<QVariant> closed = showOutcomeDialog(self, dialog);
        if (code.isEmpty())
            return;
        QVariantMap extra{{QStringLiteral("card_no"), code},
                          {QStringLiteral("card"), card ? QVariant::fromValue(*card) : QVariant()}};
        detach(onDialogButton(std::move(closed), self.data(), [extra] {
            openRoute(QStringLiteral("giftCode"), rootNavigatorKey().currentContext(), {.params = extra});
        }));
    };
    auto running = settled(redeemPoints(*m_users, std::move(pid), std::move(kind)));
    const FlowOutcome<QJsonObject> outcome = co_await std::move(running);
    // The busy state ends first, in every outcome; a dropped action shows nothing.
    done();
    if (outcome.value)
        onSuccess(*outcome.value);
    else if (outcome.failure)
        onError(outcome.failure);
}

void ReferralPage::startWithdrawal()
{
    const QString message = translate(QStringLiteral("withdraw_confirmation_msg"), QString());
    QPointer<ReferralPage> self(this);
    runPointAction(
        QStringLiteral("withdraw"), {QStringLiteral("withdraw_confirmation_title")}, message,
        [self] {
            if (self)
                detach(self->withdrawSelectedOption(self->m_selectedOption ? self->m_selectedOption->id : QString()));
        },
        [self]() -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return withdrawalCheck(self->m_users ? self->m_users->agentInfo() : std::nullopt, self->m_pointBalance,
                                   self->m_selectedOption);
        });
}

QCoro::Task<> ReferralPage::withdrawSelectedOption(QString optionId)
{
    if (m_busy || !m_users)
        co_return;
    QPointer<ReferralPage> self(this);
    const std::function<void()> done = startBusyOverlay(this, [this](bool busy) { m_busy = busy; });
    const auto onError = [self](std::exception_ptr error) {
        if (self)
            self->showPointActionError(errorTextOf(error));
    };
    const auto onSuccess = [self](const QJsonObject &) {
        if (self)
            showOutcomeDialog(self, {OutcomeKind::Success, translate(QStringLiteral("withdraw_success_title")),
                                     translate(QStringLiteral("withdraw_success_msg"))});
    };
    auto running = settled(withdrawUsdt(*m_users, std::move(optionId)));
    const FlowOutcome<QJsonObject> outcome = co_await std::move(running);
    // The busy state ends first, in every outcome; a dropped action shows nothing.
    done();
    if (outcome.value)
        onSuccess(*outcome.value);
    else if (outcome.failure)
        onError(outcome.failure);
}

void ReferralPage::checkWithdrawalSelection()
{
    const QList<WithdrawalOption> options = m_users ? m_users->withdrawalOptions() : QList<WithdrawalOption>();
    const bool offered = m_selectedOption && std::any_of(options.begin(), options.end(), [&](const WithdrawalOption &option) {
        return option.id == m_selectedOption->id;
    });
    if (offered)
        return;
    m_selectedOption = options.isEmpty() ? std::nullopt : std::optional(options.first());
    scheduleRebuild();
}

void ReferralPage::pressAgentButton()
{
    if (!m_signedIn) {
        detach(showAccountRequiredDialog(this));
        return;
    }
    if (agentStateOf(m_users ? m_users->agentInfo() : std::nullopt) != AgentState::NotAgent) {
        openAgentPage();
        return;
    }
    detach(applyAsAgent());
}

QCoro::Task<> ReferralPage::applyAsAgent()
{
    if (m_busy || !m_users)
        co_return;
    QPointer<ReferralPage> self(this);
    const std::function<void()> done = startBusyOverlay(this, [this](bool busy) { m_busy = busy; });
    const auto onSuccess = [self](const std::optional<AgentInfo> &) {
        if (!self)
            return;
        MessageBar::post(self, translate(QStringLiteral("agent_apply_success")), kAgentNoticeMs);
        self->openAgentPage();
    };
    const auto onError = [self](std::exception_ptr error) {
        if (!self)
            return;
        const QString message = errorTextOf(error);
        const QString title = translate(QStringLiteral("agent_apply_failed_title"));
        if (message == QLatin1String("not enough score"))
            showOutcomeDialog(self, {OutcomeKind::Warning, translate(QStringLiteral("point_insufficient_title")),
                                     translateFirst({QStringLiteral("agent_point_insufficient_msg"), QStringLiteral("point_insufficient_msg")})});
        else if (message == QLatin1String("invalid withdrawal info"))
            showOutcomeDialog(self, {OutcomeKind::Error, title, translate(QStringLiteral("invalid_withdrawal_info_msg"))});
        else
            showOutcomeDialog(self, {OutcomeKind::Error, title, message});
    };
    auto running = settled(applyForAgent(*m_users));
    const FlowOutcome<std::optional<AgentInfo>> outcome = co_await std::move(running);
    // The busy state ends first, in every outcome; a dropped action shows nothing.
    done();
    if (outcome.value)
        onSuccess(*outcome.value);
    else if (outcome.failure)
        onError(outcome.failure);
}

}  // namespace mirrow::app
