#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// One split-routing rule of the user's: destinations that match go through the tunnel (included filter) or
// bypass it (excluded filter). A rule named "default" (any case) stands for the service's own rules.
struct SiteRule {
    QString name;
    QStringList aliasURL;  // domain names, addresses or address ranges
    QString matchType = QStringLiteral("contains");  // "contains", "equals", "wildcard", "startswith", "endswith"
    QString logo;

    static SiteRule fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool isDefault() const { return name.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0; }
};

// What the split rules are computed from: the mode, its rules list and the service's rule texts.
struct SplitRuleInputs {
    QString modeKey;     // the routing mode key the rules list belongs to
    QString filter;      // the catalogue entry's filter of that key; empty when it has none
    bool dynamic = true; // the dynamic kind of domain rules is on
    QJsonArray rules;    // the user's rules list of the mode key
    std::optional<QString> splitTunnelRules;   // the rules text while the dynamic kind is off
    std::optional<QString> includedRules;      // the service's expression for the included filter
    std::optional<QString> excludedRules;      // the service's expression for the excluded filter
    std::optional<QString> cidrIncludedRules;  // the service's address ranges for the included filter
};

// The texts the host receives: one regular expression for host names and a comma-separated list of address
// ranges. No rules text means the last one stays (a mode without domain rules).
struct SplitRuleTexts {
    std::optional<QString> rules;
    QString cidrRules;
};

SplitRuleTexts computeSplitRules(const SplitRuleInputs &inputs);

// The host-name pattern of one alias under a match type: the alias as an escaped literal inside the match
// type's frame. None for an alias that is empty after trimming, which would match every host.
std::optional<QString> sitePattern(const QString &alias, const QString &matchType);

// One expression from the user's patterns and, when the default rule is in the list, the service's own
// expression for the filter of `modeKey` ("excluded" in the key selects the excluded filter).
QString buildSplitRegex(bool hasDefault, const QStringList &patterns, const QString &modeKey,
                        const QString &serviceExpression);

// The service's address ranges for the included filter, in CIDR form; anything that is not one is dropped.
QStringList cidrIncludedRules(const QString &remoteRanges);
// An IPv4 or IPv6 address, alone or with a prefix length that fits its family.
bool isIpOrCidr(const QString &text);
// A bare address as a single-host range; a text with a prefix stays as it is.
QString toCidr(const QString &text);

}  // namespace mirrow::app
