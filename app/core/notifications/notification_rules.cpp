/*
 * Decides which configured notifications are due and remembers them by numeric id in one JSON
 * preference. The list text is parsed first, then each rule is judged against the stored map while
 * the lock is held, and the map is written once at the end. A rule that cannot be read throws and
 * is dropped alone, while a list that cannot be read ends the selection before the map is touched.
 * Arriving pushes change the same map through the same locked step, so neither change can
 * overwrite the other.
 */
#include "notification_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <mutex>
#include <stdexcept>

#include "core/values/numeric_id.h"
#include "core/logs/app_log.h"
#include "core/prefs/preferences_store.h"

namespace mirrow::app {
namespace {

// 2147483648, used only for ids derived from text; an id that is already a whole number is not
// reduced.
constexpr qint64 kTextIdModulus = qint64(1) << 31;
// Counted in the rule's own unit: 7 hours for "hours", 7 days for "days".
constexpr qint64 kDefaultDelayUnits = 7;

// One rule that cannot be read; it is skipped alone.
class MalformedRule : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One lock for every change of the stored map in the process, whichever thread makes it.
std::mutex &storedNotificationsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Gives the path that writes nothing the same task type as a real write.
QCoro::Task<bool> settled(bool value) { co_return value; }

// The whole text must be a number: "12" gives 12, while "1.5" and an empty text give none.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A field that is a text when present; any other kind (a number or null included) makes the rule malformed.
std::optional<QString> optionalText(const NotificationRule &rule, const char *key)
{
    const auto it = rule.constFind(QLatin1String(key));
    if (it == rule.constEnd())
        return std::nullopt;
    if (!it->isString())
        throw MalformedRule(std::string(key) + " is not a text");
    return it->toString();
}

// What a scalar reads as when compared as text.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined())
        return QString();
    // A JSON true becomes "true" and the number 1 becomes "1"; null, lists and objects become an
    // empty text.
    return value.toVariant().toString();
}

std::optional<QString> versionBound(const NotificationRule &rule, const char *key)
{
    const QString bound = textForm(rule.value(QLatin1String(key)));
    return bound.isEmpty() ? std::nullopt : std::optional<QString>(bound);
}

bool anyTagMatches(const QJsonValue &tags, const NotificationTagTest &matches)
{
    // A single tag is treated as a list of one. Without a test nothing matches, so "exclude" then
    // holds nothing back and "include" lets nothing through.
    const QJsonArray list = tags.isArray() ? tags.toArray() : QJsonArray{tags};
    for (const QJsonValue &tag : list)
        if (matches && matches(tag.toVariant()))
            return true;
    return false;
}

// Milliseconds since the epoch, or an ISO 8601 date-time (local time when it names no zone).
std::optional<QDateTime> instantOf(const QJsonValue &value)
{
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC);
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Tried before the date format, so a text of digits alone is milliseconds: "86400000" is one
    // day after the epoch.
    if (const auto ms = wholeNumber(text))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

enum class RuleOutcome { Skipped, Due };

RuleOutcome selectRule(const NotificationRule &rule, const NotificationSelection &selection, QJsonObject &stored,
                       DueNotification &due)
{
    // All text fields are read before the map is touched, so a malformed rule throws without
    // leaving a change behind.
    const std::optional<QString> title = optionalText(rule, "title");
    const std::optional<QString> payload = optionalText(rule, "payload");
    const std::optional<QString> url = optionalText(rule, "url");
    const std::optional<QString> delayTime = optionalText(rule, "delay_time");
    const std::optional<QString> delayUnit = optionalText(rule, "delay_unit");

    const qint64 id = notificationIdOf(rule.value(QLatin1String("id")));
    const QString key = QString::number(id);
    const bool delayed = delayTime.has_value();

    const QString disabled = textForm(rule.value(QLatin1String("disabled"))).toLower();
    if (disabled == QLatin1String("true") || disabled == QLatin1String("1") || disabled == QLatin1String("on"))
        return RuleOutcome::Skipped;
    // Comes before the version, tag and time checks, so the entry is forgotten even where the rule
    // would not apply. A later immediate rule with this id can then be due again.
    if (disabled == QLatin1String("remove")) {
        stored.remove(key);
        return RuleOutcome::Skipped;
    }
    if (selection.versionOutside &&
        selection.versionOutside(versionBound(rule, "max_version"), versionBound(rule, "min_version")))
        return RuleOutcome::Skipped;
    // An immediate rule is due once per id, and an entry made by an earlier rule of the same list
    // counts too. A delayed rule passes here each time.
    if (!delayed && stored.contains(key))
        return RuleOutcome::Skipped;
    if (rule.contains(QLatin1String("exclude")) && anyTagMatches(rule.value(QLatin1String("exclude")), selection.tagMatches))
        return RuleOutcome::Skipped;
    if (rule.contains(QLatin1String("include")) && !anyTagMatches(rule.value(QLatin1String("include")), selection.tagMatches))
        return RuleOutcome::Skipped;
    if (rule.contains(QLatin1String("start_time"))) {
        const std::optional<QDateTime> start = instantOf(rule.value(QLatin1String("start_time")));
        // Both ends of the window are inclusive, and a bound that is present but unreadable skips
        // the rule instead of leaving that side open.
        if (!start || *start > selection.now)
            return RuleOutcome::Skipped;
    }
    if (rule.contains(QLatin1String("end_time"))) {
        const std::optional<QDateTime> end = instantOf(rule.value(QLatin1String("end_time")));
        if (!end || *end < selection.now)
            return RuleOutcome::Skipped;
    }

    // Reached only after every check, so a rule skipped for its tags or times can still become due
    // later.
    stored.insert(key, delayed);
    due.title = title.value_or(QString());
    due.payload = payload.value_or(QString());
    due.url = url.value_or(QString());
    due.notificationId = id;
    due.delayed = delayed;
    if (delayed) {
        // "3" gives 3, while a text such as "soon" gives none and so falls back to the default
        // count.
        due.delayTime = wholeNumber(*delayTime);
        due.delayUnit = delayUnit.value_or(QStringLiteral("days"));
    }
    return RuleOutcome::Due;
}

}  // namespace

qint64 notificationIdOf(const QJsonValue &id)
{
    // The number 42 and the text "42" give the same id. An absent id, a JSON null and the text
    // "null" also share one.
    const QString text = id.isUndefined() || id.isNull() ? QStringLiteral("null") : textForm(id);
    if (const auto whole = wholeNumber(text))
        return *whole;
    return numericIdFromText(text, kTextIdModulus);
}

std::chrono::seconds notificationDelay(std::optional<qint64> delayTime, const QString &unit)
{
    // A unit not named below counts as days. For example, 3 with "Hours" gives 3 * 3600 = 10800
    // seconds, and no count with "days" gives 7 * 86400 = 604800.
    const QString lowered = unit.toLower();
    qint64 unitSeconds = 24 * 60 * 60;
    if (lowered == QLatin1String("h") || lowered == QLatin1String("hour") || lowered == QLatin1String("hours"))
        unitSeconds = 60 * 60;
    else if (lowered == QLatin1String("m") || lowered == QLatin1String("min") || lowered == QLatin1String("minute") ||
             lowered == QLatin1String("minutes"))
        unitSeconds = 60;
    else if (lowered == QLatin1String("s") || lowered == QLatin1String("sec") || lowered == QLatin1String("second") ||
             lowered == QLatin1String("seconds"))
        unitSeconds = 1;
    return std::chrono::seconds(delayTime.value_or(kDefaultDelayUnits) * unitSeconds);
}

QJsonObject readStoredNotifications(const PreferencesStore &preferences)
{
    std::optional<QString> text;
    try {
        text = preferences.prefsGetString(QString::fromLatin1(kStoredNotificationsKey));
    } catch (const PreferenceKindError &) {
        // A value stored under this key as another kind is treated like an absent one.
        text.reset();
    }
    if (!text || text->isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QCoro::Task<bool> changeStoredNotifications(PreferencesStore &preferences, const std::function<bool(QJsonObject &)> &change)
{
    // This is a plain function and not a coroutine, so the lock is released on return and never
    // held across a wait. It also means that `change` has finished by then and may safely refer to
    // the caller's locals.
    std::lock_guard lock(storedNotificationsMutex());
    QJsonObject stored = readStoredNotifications(preferences);
    if (!change(stored))
        return settled(false);
    // Started under the lock: the store changes its in-memory value before the write's first wait.
    return preferences.prefsSetString(QString::fromLatin1(kStoredNotificationsKey),
                                      QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

QCoro::Task<std::optional<QList<DueNotification>>> selectDueNotifications(QString listText, NotificationSelection selection)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(listText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        debugLog(QStringLiteral("notification_list is not a list: ") + error.errorString());
        co_return std::nullopt;
    }
    const QJsonArray rules = document.array();
    QList<DueNotification> due;
    // An empty list, not none: the text was readable, but without a store nothing can be selected.
    if (!selection.preferences)
        co_return due;
    const auto select = [&](QJsonObject &stored) {
        // Serves the log message only; a rule with a repeated id is still added to the result.
        QSet<qint64> seen;
        for (const QJsonValue &entry : rules) {
            try {
                // Thrown inside the loop's own try, so an entry of the wrong kind costs only
                // itself.
                if (!entry.isObject())
                    throw MalformedRule("a rule is not an object");
                DueNotification next;
                if (selectRule(entry.toObject(), selection, stored, next) != RuleOutcome::Due)
                    continue;
                // Rules without an id all read as "null": only the last one of them stays on the desktop.
                if (seen.contains(next.notificationId))
                    debugLog(QStringLiteral("Notification rules share the id %1: the later one replaces the earlier")
                                 .arg(next.notificationId));
                seen.insert(next.notificationId);
                due.append(std::move(next));
            } catch (const MalformedRule &fault) {
                debugLog(QStringLiteral("Notification rule skipped: ") + QString::fromUtf8(fault.what()));
            }
        }
        // Stored even when no rule is due, because "remove" may have deleted entries.
        return true;
    };
    // Whether the write reached the disk is not looked at; the due rules are returned either way.
    co_await changeStoredNotifications(*selection.preferences, select);
    co_return due;
}

QCoro::Task<> disableStoredNotification(std::shared_ptr<PreferencesStore> preferences, QString id)
{
    if (!preferences || id.isEmpty())
        co_return;
    // Goes through the same conversion as a rule's id, so a push and a rule with the same id meet
    // at one key.
    const QString key = QString::number(notificationIdOf(QJsonValue(id)));
    co_await changeStoredNotifications(*preferences, [&key](QJsonObject &stored) {
        // Replaces a planned rule's true as well. From then on an immediate rule with this id is
        // held back, while a delayed one is not.
        stored.insert(key, false);
        return true;
    });
}

}  // namespace mirrow::app
