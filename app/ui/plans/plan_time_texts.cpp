/*
 * Works out how much of a plan is left and words it for display. The two record checks tell a plan
 * that has run out from a record that says nothing, which a bare zero cannot.
 */
#include "plan_time_texts.h"

#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

constexpr qint64 kSecondsPerDay = 86400;

}  // namespace

std::chrono::milliseconds planTimeLeft(const std::optional<User> &user, const QDateTime &now)
{
    if (!user || !user->endTime || !user->endTime->isValid())
        return std::chrono::milliseconds(0);
    const qint64 left = now.msecsTo(*user->endTime);
    // 999 ms or a past end gives 0, while 1500 ms stays 1500.
    return std::chrono::milliseconds(left < 1000 ? 0 : left);
}

bool recordReportsNoTime(const std::optional<User> &user, const QDateTime &now)
{
    // The checks are repeated because planTimeLeft also returns zero without an end time.
    return user && user->endTime && user->endTime->isValid() && planTimeLeft(user, now).count() == 0;
}

bool recordReportsNoData(const std::optional<User> &user)
{
    // No amount means unlimited traffic.
    return user && user->flow && *user->flow <= 0;
}

QString clockText(qint64 seconds)
{
    // Negative input shows as 0:00:00; 3725 gives 1:02:05.
    const qint64 whole = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString daysText(const QStringList &keys, qint64 seconds)
{
    // 90000 seconds give 1 day and a "+", 86400 give 1 day without it.
    const qint64 whole = std::max<qint64>(0, seconds);
    return translateFirst(keys, std::nullopt,
                          {{QStringLiteral("days"), QString::number(whole / kSecondsPerDay)},
                           {QStringLiteral("day_unit"), translate(QStringLiteral("day_unit"))},
                           {QStringLiteral("day_plus"), whole % kSecondsPerDay ? QStringLiteral("+") : QString()}});
}

}  // namespace mirrow::app
