// The referral page's point actions: redeeming points, withdrawing them and applying as an agent, each
// checked and confirmed first, with its outcome shown on the page.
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
#include "ui/content/region_ad_requests.h"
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

constexpr int kAgentNoticeMs = 4000;

// Runs `action` once the dialog closed through its button, while `guard` stands.
QCoro::Task<> onDialogButton(AsyncResult<QVariant> closing, QPointer<QObject> guard, std::function<void()> then)
{
    // The parameters are taken by value because the coroutine's frame has to keep them until the
    // dialog closes, after the caller has returned.
    const QVariant result = co_await closing;
    // The guard is read after the wait, so a page destroyed while its dialog was open runs
    // nothing. A result that is not true, an empty variant included, counts as dismissed.
    if (guard && result.toBool() && then)
        then();
}

}  // namespace

// Common path of redeeming and withdrawing: sign-in, then the optional check, then the
// confirmation, whose button alone reaches `action`. The first step that fails ends the call. The
// check holds for the moment the dialog opened, not for the moment it was accepted.
void ReferralPage::runPointAction(const QString &region, const QStringList &titleKeys, const QString &content,
                                  std::function<void()> action, PointCheck check,
                                  std::function<void(const QString &code)> refused)
{
    m_regionAds.showRegionAd(region);
    if (!m_signedIn) {
        detach(showAccountRequiredDialog(this));
        return;
    }
    if (check) {
        if (const std::optional<QString> code = check()) {
            // The default error dialog words its texts for withdrawals, so redeeming passes its
            // own `refused`.
            if (refused)
                refused(*code);
            else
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

// Looks the code up with pointActionErrorFor and shows the result as a dialog. A code with a
// remedy gets a button that carries it out and a close icon; one without gets neither, and nothing
// waits for its closing.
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
    // `error` is gone by the time the button is pressed, so the action is copied into the lambda.
    // `self` needs no test inside it, as onDialogButton has just checked the same page through its
    // guard.
    detach(onDialogButton(std::move(closed), this, [self, action = error.action] {
        switch (action) {
        case PointErrorAction::ScrollToAgent:
            self->scrollToSection(QStringLiteral("agent"));
            break;
        case PointErrorAction::OpenAgentPage:
            self->openAgentPage();
            break;
        case PointErrorAction::ShowAgentRules:
            // The agent rules tab is selected only when its text exists in the translation;
            // otherwise the page still scrolls to the rules and leaves the current tab as it is.
            if (!translate(QStringLiteral("rule_agent_body"), QString()).isEmpty())
                self->m_rulesTabs->setCurrentIndex(kAgentRulesTab);
            self->scrollToSection(QStringLiteral("rules"));
            break;
        case PointErrorAction::None:
            break;
        }
    }));
}

// Only the shortage of points has a wording of its own for redeeming; other codes take the common
// dialog.
void ReferralPage::showRedeemRefusal(const QString &code)
{
    if (code != QLatin1String("not enough score")) {
        showPointActionError(code);
        return;
    }
    showOutcomeDialog(this, {OutcomeKind::Warning, translate(QStringLiteral("point_insufficient_title")),
                             translateFirst({QStringLiteral("redeem_point_insufficient_msg"), QStringLiteral("point_insufficient_msg")})});
}

void ReferralPage::openAgentPage()
{
    QPointer<ReferralPage> self(this);
    // The agent page may call back after this page has been destroyed, so the callback holds a
    // guarded pointer and tests it before scrolling to the section it is given.
    const TextCallback onBack{[self](const QString &section) {
        if (self)
            self->scrollToSection(section);
    }};
    openRoute(QStringLiteral("agentPage"), this, {.params = QVariantMap{{QStringLiteral("onBack"), QVariant::fromValue(onBack)}}});
}

// Builds the texts for `kind`, with the key naming the kind tried before the general one, and
// hands runPointAction three closures: the redemption itself, the balance check and the redeem
// wording of a refusal.
void ReferralPage::confirmRedeem(const QString &kind)
{
    // With a points price of 255 the cost is 25: a balance of 24 is refused and one of 25 passes.
    // Without a selected plan the cost is 0.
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
            // The code is the same text that onError in redeemSelectedPlan recognises in a failed
            // request, so both refusals end in showRedeemRefusal.
            if (self && self->m_pointBalance < cost)
                return QStringLiteral("not enough score");
            return std::nullopt;
        },
        [self](const QString &code) {
            if (self)
                self->showRedeemRefusal(code);
        });
}

// Sends the redemption and shows its outcome. The outcome callbacks hold only copies and guarded
// pointers, because the page can be destroyed while the request runs.
QCoro::Task<> ReferralPage::redeemSelectedPlan(QString pid, QString kind)
{
    // No wait lies between this test and startBusyOverlay setting m_busy, so a second confirmation
    // cannot slip in and send the request twice.
    if (m_busy || !m_users)
        co_return;
    // Remembered before the wait, since the selection can change until the reply arrives.
    const QJsonValue planName = m_selectedPlan ? m_selectedPlan->name : QJsonValue();
    QPointer<ReferralPage> self(this);
    // The lambda may hold a raw `this` because startBusyOverlay calls it at once and later only
    // while the page exists.
    const std::function<void()> done = startBusyOverlay(this, [this](bool busy) { m_busy = busy; });
    const auto onError = [self](std::exception_ptr error) {
        if (!self)
            return;
        const QString message = errorTextOf(error);
        if (message == QLatin1String("not enough score"))
            self->showRedeemRefusal(message);
        else
            showOutcomeDialog(self, {OutcomeKind::Error, translate(QStringLiteral("redeem_failed")), message});
    };
    const auto onSuccess = [self, planName, kind](const QJsonObject &reply) {
        if (!self)
            return;
        std::optional<StoreCredit> card;
        if (reply.value(QLatin1String("card")).isObject()) {
            // The plan name goes in first so that a plan_name sent with the card replaces it; it
            // counts only when the card has none.
            QJsonObject fields{{QStringLiteral("plan_name"), planName}};
            const QJsonObject sent = reply.value(QLatin1String("card")).toObject();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                fields.insert(it.key(), it.value());
            card = storeCreditFromJson(fields);
        }
        // A cardno in the reply wins over the number inside the card, and going through a variant
        // lets a numeric one become text too: 12345 gives "12345".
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
            // The route opens from the root navigator's context instead of the page's; its card is
            // an empty variant when the reply had none.
            openRoute(QStringLiteral("giftCode"), rootNavigatorKey().currentContext(), {.params = extra});
        }));
    };
    // settled makes a failure part of the outcome, so the lines after the wait run for errors as
    // well. `kind` can be moved away because onSuccess took its copy above.
    auto running = settled(redeemPoints(*m_users, std::move(pid), std::move(kind)));
    const FlowOutcome<QJsonObject> outcome = co_await std::move(running);
    // The busy state ends first, in every outcome; a dropped action shows nothing.
    done();
    deliverOutcome(outcome, onSuccess, onError);
}

// Withdrawing passes no `refused`, so a failed check goes to showPointActionError with its
// withdrawal texts and remedies.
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
            // Without user data the agent counts as absent, which withdrawalCheck answers with
            // "not active agent".
            return withdrawalCheck(self->m_users ? self->m_users->agentInfo() : std::nullopt, self->m_pointBalance,
                                   self->m_selectedOption);
        });
}

// Same course as redeemSelectedPlan, with failures worded by showPointActionError, so a refusal of
// the request offers the same remedies as one from the check before it.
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
    deliverOutcome(outcome, onSuccess, onError);
}

// Keeps the chosen option in step with the list on offer. Options are matched by id: if the list
// holds a and b while c is chosen, a becomes the choice; an empty list clears it.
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

// A guest gets the account dialog, an active agent or one in review goes to the agent page, and
// only a user who is neither starts an application.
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

// Shares m_busy with the redeem and withdraw requests, so only one of the three runs at a time.
// Success shows a notice and opens the agent page; the returned agent details are not read.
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
        // The messages are chosen here instead of through pointActionErrorFor, whose titles and
        // point text speak of withdrawals. An unrecognised message is shown as it came.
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
    deliverOutcome(outcome, onSuccess, onError);
}

}  // namespace mirrow::app
