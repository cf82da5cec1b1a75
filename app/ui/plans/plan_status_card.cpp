#include "plan_status_card.h"

#include <QTimer>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "card_looks.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/router.h"
#include "core/secure/secure_store.h"
#include "plan_time_texts.h"
#include "plan_value_button.h"
#include "ui/home/home_dialogs.h"
#include "ui/home/home_page_state.h"
#include "ui/shell/dialogs/upgrade_prompt.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kOneDay = 24h;
// The prompt waits this long after the expiry, so it does not open in the middle of the screen's build.
constexpr int kPromptDelayMs = 350;
const QString kLastPromptedOrder = QStringLiteral("lastOid");
const QString kNoDataLeft = QStringLiteral("0 B");

// The renewal prompt of an expired order; when it closes, the order is remembered as prompted and the
// answer opens the store or the referral page. The card may be gone by then: the order is still noted.
QCoro::Task<> promptForExpiredOrder(QPointer<PlanStatusCard> card, QString orderId, bool signedIn,
                                    std::function<void()> closed)
{
    // A card outside the app's view tree cannot show the prompt: the order is not noted as prompted.
    if (!card || !Router::of(card)) {
        if (card)
            closed();
        co_return;
    }
    const QVariant answer = co_await showPlanExpiredDialog(card, signedIn);
    co_await secureWrite(kLastPromptedOrder, orderId);
    if (card) {
        closed();
        openUpgradePromptTarget(card, answer);
    }
}

}  // namespace

PlanStatusCard::PlanStatusCard(PlanStatusServices services, UserModel *users, QWidget *parent)
    : UserCard(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("planStatusCard"));
    m_button = new PlanValueButton(ButtonStyleName::Card, currentCardLook().iconAbove, this);
    m_button->setObjectName(QStringLiteral("planStatusButton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_showingData = !m_showingData;
        paint();
    });
    m_countdown = new SecondCountdown(this);
    m_countdown->setClock(m_services.clock);
    m_countdown->setReading(SecondCountdown::Reading::WholeSeconds);
    connect(m_countdown, &SecondCountdown::ticked, this, [this](int seconds) {
        m_timeLeft = std::chrono::seconds(seconds);
        m_timeText = clockText(seconds);
        paint();
    });
    connect(m_countdown, &SecondCountdown::finished, this, &PlanStatusCard::countdownEnded);
    attachOrFollowViewTree(users);
}

void PlanStatusCard::dependenciesChanged()
{
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    const qint64 nowMs = m_services.clock->nowMs();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    m_timeLeft = planTimeLeft(user, now);
    m_dataText = remainingDataText(m_users);
    m_dataUsedUp = m_dataText == kNoDataLeft;
    // Without a record the card shows no data too, but only a record that says so ends a tunnel.
    if (m_dataUsedUp && recordReportsNoData(user))
        turnOffForRecord();

    if (m_timeLeft < kOneDay) {
        if (m_timeLeft < 1s) {
            m_timeText = QStringLiteral("0:00:00");
            handleExpiry();
            m_countdown->stop();
            if (recordReportsNoTime(user, now))
                turnOffForRecord();
        } else if (!timerRunning()) {
            m_timeText = clockText(std::chrono::duration_cast<std::chrono::seconds>(m_timeLeft).count());
            m_timeExpired = false;
            m_countdown->start(nowMs + m_timeLeft.count());
        }
    } else {
        m_timeText = daysText({QStringLiteral("days_display_plus"), QStringLiteral("days_display")},
                              std::chrono::duration_cast<std::chrono::seconds>(m_timeLeft).count());
        m_timeExpired = false;
        m_countdown->stop();
    }
    if (!m_timeExpired && m_dataUsedUp)
        m_showingData = true;
    else if (m_timeExpired && !m_dataUsedUp)
        m_showingData = false;
    paint();
}

void PlanStatusCard::countdownEnded()
{
    m_timeLeft = std::chrono::milliseconds(0);
    handleExpiry();
    m_showingData = false;
    paint();
    // The count ran down to the record's own end time.
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    if (user && user->endTime && user->endTime->isValid())
        turnOffForRecord();
}

void PlanStatusCard::handleExpiry()
{
    m_timeExpired = true;
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    const QString orderId = user ? user->oid.value_or(QString()) : QString();
    const bool signedIn = m_users && m_users->isSignedIn();
    if (m_promptOpen || orderId.isEmpty())
        return;
    QPointer<PlanStatusCard> self(this);
    detach([](QPointer<PlanStatusCard> card, QString order, bool asMember) -> QCoro::Task<> {
        const std::optional<QString> prompted = co_await secureRead(kLastPromptedOrder);
        // Two expiries that overlap share one prompt: the flag is looked at again after the read.
        if (!card || prompted == order || card->m_promptOpen)
            co_return;
        card->m_promptOpen = true;
        QTimer::singleShot(kPromptDelayMs, card, [card, order, asMember] {
            detach(promptForExpiredOrder(card, order, asMember, [card] {
                if (card)
                    card->m_promptOpen = false;
            }));
        });
    }(self, orderId, signedIn));
}

void PlanStatusCard::turnOffForRecord()
{
    if (m_services.hostAnswered && m_services.hostAnswered() && m_services.turnOff)
        m_services.turnOff();
}

void PlanStatusCard::paint()
{
    const CardLook &look = currentCardLook();
    if (m_showingData)
        m_button->setContent(look.statusDataIcon, translate(QStringLiteral("data_left")), m_dataText, {}, m_dataUsedUp);
    else
        m_button->setContent(look.statusTimeIcon, translate(QStringLiteral("time_left")), m_timeText, {}, m_timeExpired);
}

}  // namespace mirrow::app
