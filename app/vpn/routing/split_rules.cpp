/*
 * Turns the user's site rules and the service's configured texts into the two texts that steer
 * split routing: one regular expression over host names and one comma-separated list of address
 * ranges. computeSplitRules() drives it: each alias that is an address or range goes to the range
 * list through toCidr(), any other becomes a framed pattern through sitePattern(), and
 * buildSplitRegex() joins the patterns with the service's expression. Nothing is kept between
 * calls, so the result depends only on the inputs.
 */
#include "split_rules.h"

#include <QHostAddress>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

namespace mirrow::app {
namespace {

// Matches no host at all: stands in for an empty list of the user's patterns.
const QString kMatchNothing = QStringLiteral("(?:-^-^-)");

struct MatchFrame {
    const char *matchType;
    const char *prefix;
    const char *suffix;
};

// How each match type frames the literal; any other type matches the text anywhere in the host name.
constexpr MatchFrame kMatchFrames[] = {
    {"equals", "^", "$"},
    {"wildcard", "(?:^|.*\\.)", "$"},  // the name itself and all its subdomains
    {"startswith", "^", ".*"},
    {"endswith", ".*", "$"},
};
constexpr MatchFrame kContainsFrame{"contains", ".*", ".*"};

// The comparison is case-sensitive, so "Equals" falls through to the contains frame. The returned
// reference points to a constant and stays valid.
const MatchFrame &frameOf(const QString &matchType)
{
    for (const MatchFrame &frame : kMatchFrames)
        if (matchType == QLatin1String(frame.matchType))
            return frame;
    return kContainsFrame;
}

// An insertion-ordered set of address ranges.
class RangeSet {
public:
    // Duplicates are found by text only; two spellings of the same IPv6 range both stay. The first
    // occurrence fixes the position.
    void add(const QString &range)
    {
        if (!m_seen.contains(range)) {
            m_seen.insert(range);
            m_ranges.append(range);
        }
    }
    void addAll(const QStringList &ranges)
    {
        for (const QString &range : ranges)
            add(range);
    }
    QString joined() const { return m_ranges.join(QLatin1Char(',')); }

private:
    QSet<QString> m_seen;
    QStringList m_ranges;
};

// `family` is written only when the result is true.
bool isPlainAddress(const QString &text, QAbstractSocket::NetworkLayerProtocol *family = nullptr)
{
    // A scope suffix ("%eth0") names an interface of this machine, never a destination to route.
    if (text.isEmpty() || text.contains(QLatin1Char('%')))
        return false;
    QHostAddress address;
    if (!address.setAddress(text))
        return false;
    const auto protocol = address.protocol();
    if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol)
        return false;
    // Only the full dotted form counts as an IPv4 address, not the shortened ones some parsers accept.
    if (protocol == QAbstractSocket::IPv4Protocol && text.count(QLatin1Char('.')) != 3)
        return false;
    if (family)
        *family = protocol;
    return true;
}

// Items that are not strings are dropped. Blank ones stay as empty texts, which sitePattern()
// later refuses.
QStringList aliasTexts(const QJsonValue &value)
{
    QStringList texts;
    if (!value.isArray())
        return texts;
    for (const QJsonValue &item : value.toArray())
        if (item.isString())
            texts.append(item.toString().trimmed());
    return texts;
}

}  // namespace

SiteRule SiteRule::fromJson(const QJsonObject &object)
{
    SiteRule rule;
    rule.name = object.value(QLatin1String("name")).toString();
    rule.aliasURL = aliasTexts(object.value(QLatin1String("aliasURL")));
    const QJsonValue matchType = object.value(QLatin1String("matchType"));
    // A missing or non-text match type leaves the default of SiteRule in place.
    if (matchType.isString())
        rule.matchType = matchType.toString();
    rule.logo = object.value(QLatin1String("logo")).toString();
    return rule;
}

QJsonObject SiteRule::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name},
                       {QStringLiteral("aliasURL"), QJsonArray::fromStringList(aliasURL)},
                       {QStringLiteral("matchType"), matchType}};
    // An empty logo is left out; fromJson() reads the missing key back as empty, so nothing is
    // lost.
    if (!logo.isEmpty())
        object.insert(QStringLiteral("logo"), logo);
    return object;
}

// None for a blank alias: an empty literal in a contains frame would match every host.
std::optional<QString> sitePattern(const QString &alias, const QString &matchType)
{
    const QString text = alias.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const MatchFrame &frame = frameOf(matchType);
    // The user's text is a literal: nothing typed can change what the expression matches beyond its frame.
    return QLatin1String(frame.prefix) + QRegularExpression::escape(text) + QLatin1String(frame.suffix);
}

// For included modes the result matches the listed hosts, for excluded ones the hosts that no
// pattern matches. The mode key decides, by containing "excluded".
QString buildSplitRegex(bool hasDefault, const QStringList &patterns, const QString &modeKey,
                        const QString &serviceExpression)
{
    const bool excluded = modeKey.contains(QLatin1String("excluded"));
    const QString user = patterns.isEmpty() ? kMatchNothing
                                            : QStringLiteral("(?:") + patterns.join(QLatin1Char('|')) + QLatin1Char(')');
    if (!excluded) {
        // An empty service expression would be an alternative that matches every host.
        if (!hasDefault || serviceExpression.isEmpty())
            return user;
        return QLatin1Char('(') + user + QStringLiteral(")|(") + serviceExpression + QLatin1Char(')');
    }
    // The lookahead rejects a host in which a pattern matches. Its ".*" can also match nothing, so
    // patterns anchored with "^" still work: excluding "example.com" with "equals" gives
    // "^(?!.*(?:^example\.com$)).*$". Without patterns, kMatchNothing lets every host pass the
    // lookahead.
    QString text = QStringLiteral("^(?!.*") + user + QLatin1Char(')');
    if (hasDefault)
        text += QLatin1Char('(') + serviceExpression + QLatin1Char(')');
    return text + QStringLiteral(".*$");
}

// `rules` stays unset when the rules are dynamic and the filter is not a domain one; the caller
// then keeps its previous text. `cidrRules` is always set, and is empty unless the filter is
// "domain_included".
SplitRuleTexts computeSplitRules(const SplitRuleInputs &inputs)
{
    SplitRuleTexts texts;
    RangeSet ranges;
    const bool included = inputs.filter.contains(QLatin1String("domain_included"));

    if (!inputs.dynamic) {
        // Without dynamic rules the user's entries are ignored. A configured tunnel text wins even
        // when empty; only a missing one falls back to the included expression.
        texts.rules = inputs.splitTunnelRules ? *inputs.splitTunnelRules : inputs.includedRules.value_or(QString());
        if (included)
            ranges.addAll(cidrIncludedRules(inputs.cidrIncludedRules.value_or(QString())));
    } else if (inputs.filter.contains(QLatin1String("domain"))) {
        bool hasDefault = false;
        QStringList patterns;
        for (const QJsonValue &entry : inputs.rules) {
            if (!entry.isObject())
                continue;
            const SiteRule rule = SiteRule::fromJson(entry.toObject());
            // The default entry stands for the service's own list, so its aliases are not read;
            // the flag brings in the service's expression and ranges after the loop.
            if (rule.isDefault()) {
                hasDefault = true;
                continue;
            }
            for (const QString &alias : rule.aliasURL) {
                // An address never becomes a host pattern, and it yields a range only for the
                // included filter.
                if (isIpOrCidr(alias)) {
                    if (included)
                        ranges.add(toCidr(alias));
                    continue;
                }
                if (auto pattern = sitePattern(alias, rule.matchType))
                    patterns.append(*pattern);
            }
        }
        const auto &service = inputs.modeKey.contains(QLatin1String("excluded")) ? inputs.excludedRules
                                                                                 : inputs.includedRules;
        texts.rules = buildSplitRegex(hasDefault, patterns, inputs.modeKey, service.value_or(QString()));
        if (included && hasDefault)
            ranges.addAll(cidrIncludedRules(inputs.cidrIncludedRules.value_or(QString())));
    }
    texts.cidrRules = ranges.joined();
    return texts;
}

// Splits at any run of blanks, commas and bars, and silently drops parts that are neither an
// address nor a range.
QStringList cidrIncludedRules(const QString &remoteRanges)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,|]+"));
    QStringList ranges;
    for (const QString &part : remoteRanges.split(kSeparators, Qt::SkipEmptyParts))
        if (isIpOrCidr(part))
            ranges.append(toCidr(part));
    return ranges;
}

// Accepts an address alone or with a prefix length that fits its family: "/33" is refused after
// IPv4 but accepted after IPv6. Bits set beyond the prefix are not checked.
bool isIpOrCidr(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return isPlainAddress(trimmed);
    QAbstractSocket::NetworkLayerProtocol family{};
    if (!isPlainAddress(trimmed.left(slash), &family))
        return false;
    static const QRegularExpression kPrefix(QStringLiteral("^[0-9]{1,3}$"));
    const QString prefix = trimmed.mid(slash + 1);
    // One to three digits rule out signs, blanks and a second slash, and keep the number at 999 or
    // less, so toInt() cannot fail.
    if (!kPrefix.match(prefix).hasMatch())
        return false;
    const int bits = prefix.toInt();
    return bits <= (family == QAbstractSocket::IPv4Protocol ? 32 : 128);
}

// Expects text that isIpOrCidr() accepted: anything else without a slash, even a host name, would
// get "/32". A single address becomes a range of one, while text with a slash is only trimmed.
QString toCidr(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char('/')))
        return trimmed;
    QAbstractSocket::NetworkLayerProtocol family{};
    if (isPlainAddress(trimmed, &family) && family == QAbstractSocket::IPv6Protocol)
        return trimmed + QStringLiteral("/128");
    return trimmed + QStringLiteral("/32");
}

}  // namespace mirrow::app
