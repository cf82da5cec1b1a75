/*
 * Shows the plan's expiry or remaining data on one button and the points on another.
 * dependenciesChanged() takes a fresh reading of the user, the data text and the clock, derives
 * the two "used up" flags and the side to show, and ends in paint(). Between such readings tick()
 * counts the stored time left down by a minute at a time, so that the expiry turns red without any
 * outside change. paint() works from these stored values, apart from the expiry date, which it
 * reads from the user again.
 */
#include "account_summary_card.h"

#include <QHBoxLayout>
#include <QTimer>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "plan_time_texts.h"
#include "plan_value_button.h"
#include "ui/home/home_page_state.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr int kSummaryButtonHeight = 60;  // px
constexpr int kSummaryGap = 10;           // px, between the two buttons
constexpr auto kSummaryTick = 60s;
// Compared with the formatted text of remainingDataText(), so the two must keep the same spelling
// and spacing.
const QString kUsedUpData = QStringLiteral("0 B");

}  // namespace

AccountSummaryCard::AccountSummaryCard(CardClock clock, QWidget *parent) : UserCard(parent), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("accountSummaryCard"));
    m_plan = new PlanValueButton(ButtonStyleName::Outlined, false, this);
    m_plan->setObjectName(QStringLiteral("summaryPlanButton"));
    m_points = new PlanValueButton(ButtonStyleName::Outlined, false, this);
    m_points->setObjectName(QStringLiteral("summaryPointsButton"));
    for (PlanValueButton *button : {m_plan, m_points}) {
        button->setMinimumHeight(kSummaryButtonHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSummaryGap);
    row->addWidget(m_plan, 1);
    row->addWidget(m_points, 1);

    connect(m_plan, &QPushButton::clicked, this, [this] {
        // A tap flips the side until the next dependenciesChanged(), which may override it when
        // exactly one of time and data has run out.
        m_showingData = !m_showingData;
        paint();
    });
    connect(m_points, &QPushButton::clicked, this, [this] {
        OpenRouteOptions replace;
        replace.replaceTop = true;
        openRoute(QStringLiteral("share"), this, replace);
    });
    // Fills the buttons for the first time, so it has to come after both have been created.
    dependenciesChanged();
}

bool AccountSummaryCard::timerRunning() const { return m_timer && m_timer->isActive(); }

void AccountSummaryCard::dependenciesChanged()
{
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_dataText = remainingDataText(m_users);
    m_dataUsedUp = m_dataText == kUsedUpData;
    m_pointCount = user ? user->point : 0;
    m_timeLeft = planTimeLeft(user, m_clock());
    // The last hour is the only range that starts the timer: 30 minutes left starts it, 5 hours
    // left does not, and less than one second counts as expired at once.
    if (m_timeLeft >= 1s && m_timeLeft < 1h) {
        // A running timer is not restarted, since each restart would begin a new full minute and
        // frequent changes could keep postponing the tick.
        if (!timerRunning()) {
            m_timeExpired = false;
            if (!m_timer) {
                m_timer = new QTimer(this);
                m_timer->setInterval(kSummaryTick);
                connect(m_timer, &QTimer::timeout, this, &AccountSummaryCard::tick);
            }
            m_timer->start();
        }
    } else if (m_timeLeft < 1s) {
        m_timeExpired = true;
        stopTimer();
    } else {
        m_timeExpired = false;
    }
    // When just one of the two has run out, that side is shown as the reason the plan is unusable.
    // If both or neither have, the side last shown stays.
    if (!m_timeExpired && m_dataUsedUp)
        m_showingData = true;
    else if (m_timeExpired && !m_dataUsedUp)
        m_showingData = false;
    paint();
}

void AccountSummaryCard::tick()
{
    // Example with 120 seconds left: the first tick stores 60, and the second finds 60 <= 60,
    // stops the timer and marks the plan expired.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_timeLeft);
    if (seconds <= kSummaryTick) {
        stopTimer();
        m_timeExpired = true;
        paint();
        return;
    }
    // The shown date does not move with the count: no new paint.
    m_timeLeft = seconds - kSummaryTick;
}

void AccountSummaryCard::stopTimer()
{
    // The timer does not exist until a last hour has been seen.
    if (m_timer)
        m_timer->stop();
}

void AccountSummaryCard::paint()
{
    const CardLook &look = currentCardLook();
    if (m_showingData) {
        m_plan->setContent(look.summaryDataIcon, translate(QStringLiteral("data_left")), m_dataText, {}, m_dataUsedUp);
    } else {
        const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
        // A missing user, a missing end time and an invalid one all end in the "not_applicable"
        // text.
        if (user && user->endTime && user->endTime->isValid())
            m_plan->setContent(look.summaryExpiryIcon, translate(QStringLiteral("expiry")),
                               user->endTime->toString(QStringLiteral("yyyy-MM-dd ")),
                               user->endTime->toString(QStringLiteral("HH:mm")), m_timeExpired);
        else
            m_plan->setContent(look.summaryExpiryIcon, translate(QStringLiteral("expiry")),
                               translate(QStringLiteral("not_applicable")), {}, m_timeExpired);
    }
    m_points->setContent(look.pointsIcon, translate(QStringLiteral("my_point")), QString::number(m_pointCount));
}

}  // namespace mirrow::app
