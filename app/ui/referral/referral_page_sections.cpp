/*
 * Fills the cards of the points page from the page's current state. rebuild() calls the builders
 * for the referral, points, rules and agent cards; each empties its column and creates the
 * contents anew, so nothing may be kept in the widgets themselves. The chosen plan, the chosen
 * withdrawal option and the tab indices therefore live in members, which the selectors and tab
 * bars write before asking for another rebuild. Button presses lead on to the poster route,
 * confirmRedeem(), startWithdrawal() or pressAgentButton().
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

constexpr int kQrSide = 160;
// Written as ARGB, so the leading FF makes it opaque. It fills the referral code box unless the
// alias skin shows, which gets white.
const QColor kSectionProductFill = QColor::fromRgba(0xFF313F53);

}  // namespace

// Without a uid the code box is left out and the card holds just the share button. With one, the
// box shows the QR code or the link, and below it the uid itself as the code to share.
void ReferralPage::buildReferralCard()
{
    clearLayout(m_referralColumn, true);
    const QColor accent = Skin::current().accent();
    if (m_currentUid) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("referralCodeBox"));
        // The rule names the object because QLabel derives from QFrame: a plain QFrame selector
        // would also give the labels inside the box this background and rounding.
        box->setStyleSheet(QStringLiteral("QFrame#referralCodeBox { background: %1; border-radius: 12px; }")
                               .arg(cssColour(aliasSkinShowing() ? QColor(Qt::white) : kSectionProductFill)));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setSpacing(8);
        const QString qrHeader = translate(QStringLiteral("share_qr_code_header"), QString());
        if (!qrHeader.isEmpty())
            boxColumn->addWidget(pointsPageText(qrHeader, 22, true, accent, "referralQrHeader"));
        const QString link = referralLink();
        if (!link.isEmpty()) {
            auto *qrBox = new QFrame;
            qrBox->setObjectName(QStringLiteral("referralQrBox"));
            qrBox->setStyleSheet(QStringLiteral("QFrame#referralQrBox { background: white; border-radius: 12px; }"));
            auto *qrColumn = new QVBoxLayout(qrBox);
            qrColumn->setContentsMargins(10, 10, 10, 10);
            auto *qr = new QrCodeView(link, kQrSide);
            qr->setObjectName(QStringLiteral("referralQr"));
            // A link that could not be encoded is shown as text instead, in black because the box
            // is white in either skin. The view was created without a parent and is in no layout
            // yet, so it has to be deleted by hand.
            if (qr->encoded()) {
                qrColumn->addWidget(qr, 0, Qt::AlignCenter);
            } else {
                delete qr;
                qrColumn->addWidget(pointsPageText(link, 16, true, Qt::black, "referralLinkText"));
            }
            boxColumn->addWidget(qrBox, 0, Qt::AlignHCenter);
        }
        boxColumn->addWidget(pointsPageText(translate(QStringLiteral("share_code")), 22, true, accent, "shareCodeLabel"));
        boxColumn->addWidget(pointsPageText(*m_currentUid, 40, true, onPointsCardText(), "referralCode"));
        m_referralColumn->addWidget(box);
    }
    QPushButton *share = pageButton(QStringLiteral("share_button"), "shareButton", false);
    connect(share, &QPushButton::clicked, this, [this] {
        // Uid and link are read when the button is pressed, not when it is built. For a guest the
        // route gets an invalid QVariant as the uid and an empty link.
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
    // The old selectors went with the cleared column, so the pointers must not outlive them. Just
    // the tab built below sets its own again: while the withdraw tab shows, planSelector() is
    // null.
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
    // Preselects the first plan once there is one. On the first build the list is empty, so the
    // tab ends after the selector; when the store reports its plans, the next rebuild chooses the
    // first and adds the buttons.
    if (!m_selectedPlan && !plans.isEmpty())
        m_selectedPlan = plans.first();
    m_planSelector = pointsSelectorField("planSelector", translate(QStringLiteral("placeholder_plan_select"), QString()));
    fillSelector<Plan>(m_planSelector, plans, pointPlanLabel, [this](const Plan &plan) { return m_selectedPlan && plan == *m_selectedPlan; },
                       [this](const Plan &plan) {
                           // The plan is copied into the member because this selector is replaced
                           // by the rebuild, which then marks the matching entry through the
                           // predicate above.
                           m_selectedPlan = plan;
                           scheduleRebuild();
                       });
    column->addWidget(m_planSelector);
    if (!m_selectedPlan)
        return;
    QPushButton *redeem = pageButton(QStringLiteral("redeem_pass"), "redeemPassButton", true);
    // Both buttons act on the same selected plan; the kind passed along tells a redemption for
    // oneself from one for a friend.
    connect(redeem, &QPushButton::clicked, this, [this] { confirmRedeem(QStringLiteral("plan")); });
    QPushButton *gift = pageButton(QStringLiteral("send_to_friend"), "sendToFriendButton", true);
    // Replaces the wide style that pageButton() has already applied, which sets this button apart
    // from the main one above it.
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
    // A missing user store, a missing agent record and an empty address all end in the same "not
    // applicable" text.
    const QString wallet = agent && !agent->usdt_wallet_address.isEmpty() ? agent->usdt_wallet_address
                                                                          : translate(QStringLiteral("not_applicable"));
    QLabel *walletText = pointsPageText(wallet, 16, false, onPointsCardText(), "walletAddress");
    walletText->setAlignment(Qt::AlignLeft);
    column->addWidget(walletText);
    column->addWidget(headingLabel(translate(QStringLiteral("withdraw_select_label"))));
    const QList<WithdrawalOption> options = m_users ? m_users->withdrawalOptions() : QList<WithdrawalOption>();
    m_optionSelector = pointsSelectorField("withdrawalSelector", translate(QStringLiteral("placeholder_withdraw_select"), QString()));
    // Options are matched by id, where the plans are compared as a whole. An option fetched again
    // with the same id therefore stays chosen even if its other fields have changed.
    fillSelector<WithdrawalOption>(
        m_optionSelector, options, withdrawalOptionLabel,
        [this](const WithdrawalOption &option) { return m_selectedOption && option.id == m_selectedOption->id; },
        [this](const WithdrawalOption &option) {
            m_selectedOption = option;
            scheduleRebuild();
        });
    column->addWidget(m_optionSelector);
    // Unlike the redeem tab, this one preselects nothing itself. The choice comes from the user or
    // from checkWithdrawalSelection() after the options are fetched, and until then there is no
    // submit button.
    if (m_selectedOption) {
        QPushButton *submit = pageButton(QStringLiteral("withdraw_submit"), "withdrawSubmitButton", true);
        connect(submit, &QPushButton::clicked, this, &ReferralPage::startWithdrawal);
        column->addWidget(submit, 0, Qt::AlignHCenter);
    }
    const QString notice = translate(QStringLiteral("withdraw_notice"), QString());
    if (!notice.isEmpty()) {
        column->addSpacing(12);
        // Both colours are derived from the accent, at 10 % opacity for the fill and 30 % for the
        // border, so the box follows the skin. The label is created without a colour because the
        // style sheet below sets it.
        QColor fill = Skin::current().accent();
        fill.setAlphaF(0.10);
        QColor border = Skin::current().accent();
        border.setAlphaF(0.30);
        QLabel *box = pointsPageText(notice, 14, false, {}, "withdrawNotice");
        box->setAlignment(Qt::AlignLeft);
        box->setStyleSheet(QStringLiteral("QLabel#withdrawNotice { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 12px; padding: 12px; }")
                               .arg(cssColour(onPointsCardText()), cssColour(fill), cssColour(border)));
        column->addWidget(box);
    }
}

// Chooses among three sources: the agent's rules if their tab is selected and they have a text,
// else the general rules if they have one, else a set of shorter texts put together one by one.
void ReferralPage::buildRulesContent()
{
    clearLayout(m_rulesColumn, true);
    const QString normalBody = translate(QStringLiteral("rule_normal_body"), QString());
    const QString normalHeader = translate(QStringLiteral("rule_normal_header"), QString());
    const QString agentBody = translate(QStringLiteral("rule_agent_body"), QString());
    const QString agentHeader = translate(QStringLiteral("rule_agent_header"), QString());
    const QColor accent = Skin::current().accent();
    const auto leftText = [&](const QString &text, int size, bool bold, const QColor &colour, const char *name) {
        QLabel *label = pointsPageText(text, size, bold, colour, name);
        label->setAlignment(Qt::AlignLeft);
        m_rulesColumn->addWidget(label);
    };
    const auto headerAndBody = [&](const QString &header, const QString &body) {
        if (!header.isEmpty())
            leftText(header, 22, true, accent, "rulesHeader");
        // A body with markup goes into the HTML view, plain text into a label. Both get the same
        // object name, so the body can be found by it in either form.
        if (containsHtml(body)) {
            auto *view = new HtmlContentView;
            view->setObjectName(QStringLiteral("rulesBody"));
            // Has to come before setHtml(): a QTextDocument applies its default style sheet to
            // HTML set afterwards, not to content it already holds.
            view->document()->setDefaultStyleSheet(QStringLiteral("body { font-size: 16px; }"));
            view->setHtml(body);
            m_rulesColumn->addWidget(view);
        } else {
            leftText(body, 16, false, onPointsCardText(), "rulesBody");
        }
    };
    const bool agentRules = !agentBody.isEmpty();
    // The bar is hidden when the agent's rules have no text, but m_rulesTabIndex may still be 1,
    // for instance after a change of language. The test below therefore asks for the text too, and
    // the general rules are shown.
    m_rulesTabs->setVisible(agentRules);
    if (agentRules && m_rulesTabIndex == kAgentRulesTab) {
        headerAndBody(agentHeader, agentBody);
    } else if (!normalBody.isEmpty()) {
        headerAndBody(normalHeader, normalBody);
    } else {
        // Reached when the general rules have no body of their own. The footnote is the one part
        // here that may be missing, and its extra spacing is then left out with it.
        leftText(translate(QStringLiteral("referral_header")), 22, true, accent, "rulesHeader");
        leftText(translate(QStringLiteral("share_method_header")), 18, true, accent, "shareMethodHeader");
        leftText(translate(QStringLiteral("share_method_body")), 16, false, onPointsCardText(), "shareMethodBody");
        leftText(translate(QStringLiteral("point_reward_header")), 18, true, accent, "pointRewardHeader");
        leftText(translate(QStringLiteral("point_reward_body")), 16, false, onPointsCardText(), "pointRewardBody");
        const QString footnote = translate(QStringLiteral("point_reward_footnote"), QString());
        if (!footnote.isEmpty()) {
            m_rulesColumn->addSpacing(5);
            leftText(footnote, 16, false, onPointsCardText(), "pointRewardFootnote");
        }
    }
}

// Replaces the contents of the card but keeps the card itself, so a highlight set by
// lightAgentCard() is not tied to widgets that a rebuild removes. Without a user store the state
// is worked out from an empty record.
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
    // An active agent gets fixed greens in both skins. The other two looks share the warm colour,
    // with a 15 % version of it for the circle, and differ in icon and texts. The last branch
    // takes whatever is neither active nor in review. Title and description are translation keys,
    // looked up below.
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
    // A radius of 24 is half the fixed side of 48, which makes the square frame a circle.
    circle->setStyleSheet(QStringLiteral("QFrame#agentCardBadge { background: %1; border-radius: 24px; }").arg(cssColour(look.circle)));
    auto *circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(new IconView(look.icon, 28, look.colour), 0, Qt::AlignCenter);
    // Held at the top, so the badge stays beside the title when the description wraps over several
    // lines.
    row->addWidget(circle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = headingLabel(translate(QString::fromLatin1(look.title)));
    title->setObjectName(QStringLiteral("agentCardTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *description = pointsPageText(translate(QString::fromLatin1(look.description)), 14, false, onPointsCardText(), "agentCardDescription");
    description->setAlignment(Qt::AlignLeft);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(12);
    // An application in review counts as known just as an active agent does: both get the compact
    // button to the agent page, while others keep the wide one to apply. Either button calls
    // pressAgentButton().
    const bool known = state != AgentState::NotAgent;
    QPushButton *button = pageButton(known ? QStringLiteral("agent_page_btn") : QStringLiteral("become_agent_btn"), "agentButton", true);
    if (known) {
        applyButtonStyle(button, ButtonStyleName::Compact);
        addAliasOutline(button);
    }
    connect(button, &QPushButton::clicked, this, &ReferralPage::pressAgentButton);
    column->addWidget(button, 0, Qt::AlignHCenter);
}

}  // namespace mirrow::app
