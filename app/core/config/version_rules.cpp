/*
 * Decides whether an app version lies within configured limits, and reads switches and numbers
 * from the applied configuration. Versions are read in two ways: compareVersions() refuses a
 * malformed part with an exception, while parseVersion(), on which isVersionNewer() and
 * isVersionOutside() rest, counts it as 0. A switch runs from its configuration text through
 * isSwitchValueOn(), which tries versionRuleMatches() for several targets and turns an exception
 * into off.
 */
#include "version_rules.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

// Wildcard patterns come from the configuration and are matched often; each is compiled once.
constexpr qsizetype kWildcardCacheSize = 64;

// The pattern comes first because toLongLong() alone would also take surrounding spaces. A run of
// digits too long for qint64, such as 9223372036854775808, passes the pattern but fails the
// conversion and gives no value.
std::optional<qint64> integerPart(const QString &part)
{
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    if (!kInteger.match(part).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QList<qint64> strictParts(const QString &version)
{
    QList<qint64> parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        const auto value = integerPart(part);
        if (!value)
            throw VersionFormatError("not a version: " + version.toStdString());
        parts.append(*value);
    }
    return parts;
}

// Turns "a*.b?" into "a.*\.b." and anchors it at both ends, so a match must cover the whole text.
// Letters and digits get no backslash, since "\d" or "\b" would mean something else in a regular
// expression.
QString wildcardRegex(const QString &pattern)
{
    QString regex;
    regex.reserve(pattern.size() * 2);
    for (const QChar ch : pattern) {
        if (ch == QLatin1Char('*'))
            regex += QStringLiteral(".*");
        else if (ch == QLatin1Char('?'))
            regex += QLatin1Char('.');
        else if (ch.unicode() < 0x80 && !ch.isLetterOrNumber() && ch != QLatin1Char('_'))
            regex += QLatin1Char('\\') + ch;  // every ASCII punctuation mark stands for itself
        else
            regex += ch;
    }
    return QRegularExpression::anchoredPattern(regex);
}

// Returns a copy, which stays usable after another thread empties the cache. A 65th distinct
// pattern clears all 64 entries before it goes in, which bounds the memory without tracking use.
QRegularExpression compiledWildcard(const QString &pattern)
{
    static QMutex mutex;
    static QHash<QString, QRegularExpression> cache;
    QMutexLocker lock(&mutex);
    auto found = cache.constFind(pattern);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() >= kWildcardCacheSize)
        cache.clear();
    QRegularExpression regex(wildcardRegex(pattern));
    cache.insert(pattern, regex);
    return regex;
}

QString ruleText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : textForm(value.toVariant());
}

}  // namespace

// Both texts are read in full before any comparison, so a malformed part raises even where an
// earlier part would settle the order. Parts compare as numbers: "1.10" is newer than "1.9".
int compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = strictParts(a);
    const QList<qint64> right = strictParts(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// Does not raise: " 1.x.3 " gives {1, 0, 3}.
VersionParts parseVersion(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    auto at = [&](qsizetype i) { return i < parts.size() ? integerPart(parts[i]).value_or(0) : 0; };
    return {at(0), at(1), at(2)};
}

bool isVersionNewer(const QString &a, const QString &b)
{
    const VersionParts x = parseVersion(a);
    const VersionParts y = parseVersion(b);
    if (x.major != y.major)
        return x.major > y.major;
    if (x.minor != y.minor)
        return x.minor > y.minor;
    return x.revision > y.revision;
}

bool isVersionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum,
                      const QString &appVersion)
{
    if (minimum && !minimum->isEmpty() && isVersionNewer(*minimum, appVersion))
        return true;
    if (!maximum || maximum->isEmpty())
        return false;
    return isVersionNewer(appVersion, *maximum);
}

bool isVersionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum)
{
    return isVersionOutside(maximum, minimum, AppIdentity::version());
}

bool matchesWildcard(const QString &pattern, const QString &text)
{
    return compiledWildcard(pattern).match(text).hasMatch();
}

bool versionRuleMatches(const QString &target, const QJsonObject &rules, const QString &appVersion)
{
    if (!rules.contains(target))
        return false;
    const QString rule = ruleText(rules.value(target)).trimmed();
    if (rule.isEmpty())
        return false;
    if (rule.toLower() == QLatin1String("all"))
        return true;
    static const QRegularExpression kVersion(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // Items are alternatives, so one match is enough: for version 2.1.0, ">2.0|1.9.5" matches at
    // its first item, and ">1.0|<2.0" admits every version.
    for (QString item : rule.split(QLatin1Char('|'))) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        QChar sign;
        if (item.startsWith(QLatin1Char('>')) || item.startsWith(QLatin1Char('<'))) {
            sign = item.front();
            item.remove(0, 1);
        }
        // Checked before compareVersions(), which would raise on a malformed item and so end the
        // whole rule. Spaces after the sign are not removed, so "> 2.0" is skipped here.
        if (!kVersion.match(item).hasMatch())
            continue;
        const int order = compareVersions(appVersion, item);
        if ((sign == QLatin1Char('>') && order > 0) || (sign == QLatin1Char('<') && order < 0) ||
            (sign.isNull() && order == 0))
            return true;
    }
    return false;
}

SwitchTargets SwitchTargets::current()
{
    return {AppIdentity::channel(), AppIdentity::bundleID(), AppIdentity::version()};
}

bool isSwitchValueOn(const std::optional<QString> &value, const SwitchTargets &targets)
{
    try {
        const QJsonDocument document = QJsonDocument::fromJson(value.value_or(QStringLiteral("{}")).toUtf8());
        if (!document.isObject())
            return false;
        const QJsonObject rules = document.object();
        if (!parseFlag(rules.value(QStringLiteral("status")).toVariant()))
            return false;
        const QString macos = QStringLiteral("macos");
        const QString separator = QStringLiteral("::");
        const QString order[] = {targets.channel, targets.bundleID, targets.channel + separator + targets.bundleID,
                                 macos, macos + separator + targets.bundleID};
        // A target whose rule does not admit the version leaves the decision to the next one. An
        // exception from any rule ends the loop, and the switch is off even if a later target
        // would match.
        for (const QString &target : order)
            if (versionRuleMatches(target, rules, targets.appVersion))
                return true;
        return false;
    } catch (...) {
        logCaught(QStringLiteral("Reading a switch value"));
        return false;
    }
}

bool isSwitchOn(const QString &key) { return isSwitchValueOn(RemoteConfig::instance().value(key), SwitchTargets::current()); }

double configNumberFrom(const std::optional<QString> &value, double fallback)
{
    double number = fallback;
    if (value) {
        bool ok = false;
        const double parsed = value->trimmed().toDouble(&ok);
        // NaN and infinities are not usable sizes; they count as unreadable.
        if (ok && std::isfinite(parsed))
            number = parsed;
    }
    // Negative values and negative zero both give 0.
    return number > 0 ? number : 0.0;
}

double configNumber(const QString &key, double fallback)
{
    return configNumberFrom(RemoteConfig::instance().value(key), fallback);
}

}  // namespace mirrow::app
