/*
 * Holds the list logic behind the split-rule editor, without any widgets. Entries are read through
 * splitRuleAt(), which gives an older plain-text entry the shape of a record, so the other
 * functions deal with one form only. An add cleans the typed text, checks for a duplicate name and
 * then changes the caller's array; writing that array back is left to the caller. The popular
 * sites are the one piece of shared state, handed out by reference.
 */
#include "split_rule_list.h"

#include <QUrl>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "vpn/routing/split_rules.h"

namespace mirrow::app {
namespace {

const QString kName = QStringLiteral("name");
const QString kAliases = QStringLiteral("aliasURL");
const QString kMatchType = QStringLiteral("matchType");
const QString kDefaultRule = QStringLiteral("default");

QJsonObject builtInSite(const char *name, QStringList domains)
{
    return {{kName, QString::fromLatin1(name)}, {kAliases, QJsonArray::fromStringList(domains)}, {kMatchType, QStringLiteral("contains")}};
}

QStringList aliasesOf(const QJsonObject &rule)
{
    QStringList aliases;
    for (const QJsonValue &alias : rule.value(kAliases).toArray())
        aliases.append(alias.toString());
    return aliases;
}

}  // namespace

QJsonObject splitRuleAt(const QJsonArray &list, int index)
{
    // An index outside the list gives an undefined value, which ends up as a record with an empty
    // name and one empty alias.
    const QJsonValue entry = list.at(index);
    if (entry.isObject())
        return entry.toObject();
    const QString text = entry.toString();
    return {{kName, text}, {kAliases, QJsonArray{text}}, {kMatchType, QStringLiteral("contains")}};
}

QJsonArray splitRuleRecords(const QJsonArray &list)
{
    QJsonArray records;
    for (int index = 0; index < list.size(); ++index)
        records.append(splitRuleAt(list, index));
    return records;
}

bool hasSplitRuleNamed(const QJsonArray &list, const QString &name, Qt::CaseSensitivity sensitivity)
{
    for (int index = 0; index < list.size(); ++index)
        if (splitRuleAt(list, index).value(kName).toString().compare(name, sensitivity) == 0)
            return true;
    return false;
}

QString splitRuleText(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || isIpOrCidr(text))
        return text;
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return text;
}

SplitRuleAdd addSplitRuleTo(QJsonArray &list, const QString &typed, const QString &matchType)
{
    const QString text = splitRuleText(typed);
    if (text.isEmpty())
        return {QStringLiteral("required_field_empty"), {}};
    if (hasSplitRuleNamed(list, text, Qt::CaseInsensitive))
        return {QStringLiteral("duplicate_entry_msg"), {}};
    const QJsonObject rule{{kName, text}, {kAliases, QJsonArray{text}}, {kMatchType, matchType}};
    // Both refusals come before this line, so a refused add leaves the caller's list untouched.
    // Converting the older entries here keeps text and records from being mixed.
    list = splitRuleRecords(list);
    list.prepend(rule);
    return {{}, rule};
}

bool storeSplitRuleLogo(QJsonArray &list, const QString &name, const QString &logo)
{
    for (int index = 0; index < list.size(); ++index) {
        QJsonObject rule = splitRuleAt(list, index);
        if (rule.value(kName).toString() != name)
            continue;
        rule.insert(QStringLiteral("logo"), logo);
        list.replace(index, rule);
        return true;
    }
    return false;
}

QString splitRuleSubtitle(const QJsonObject &rule)
{
    if (rule.value(kName).toString() == kDefaultRule)
        return {};
    const QStringList aliases = aliasesOf(rule);
    // std::all_of is true for an empty range, so without the first test a rule with no aliases
    // would get the address label.
    const bool allAddresses = !aliases.isEmpty() && std::all_of(aliases.begin(), aliases.end(), [](const QString &alias) {
        return isIpOrCidr(alias);
    });
    if (allAddresses)
        return translate(QStringLiteral("cidr_rule_label"));
    const QString type = rule.value(kMatchType).toString(QStringLiteral("contains"));
    return translate(QStringLiteral("regex_operator")) + QStringLiteral(": ") + translate(QStringLiteral("regex_operator_") + type);
}

QString splitRuleDescription(const QJsonObject &rule)
{
    if (rule.value(kName).toString() == kDefaultRule)
        return translate(QStringLiteral("split_routing_rules_desc"));
    const QJsonValue desc = rule.value(QStringLiteral("desc"));
    // An empty desc is still a string and is returned as it is; a missing one falls back to the
    // joined aliases, such as "x.com, twitter.com, twimg.com".
    if (desc.isString())
        return desc.toString();
    return aliasesOf(rule).join(QStringLiteral(", "));
}

QString splitRuleTitle(const QJsonObject &rule)
{
    const QString name = rule.value(kName).toString();
    return name == kDefaultRule ? translate(QStringLiteral("split_routing_rules_label")) : name;
}

QJsonArray &popularSplitSites()
{
    // This refers to the array inside the derived configuration, so the built-in sites are written
    // there and later calls find them, along with logos added since.
    QJsonArray &sites = RemoteConfig::instance().derived().popularSites;
    if (sites.isEmpty())
        sites = QJsonArray{builtInSite("Google", {"google.com", "googleapis.com", "gstatic.com"}),
                           builtInSite("YouTube", {"youtube.com", "googlevideo.com", "ytimg.com"}),
                           builtInSite("X", {"x.com", "twitter.com", "twimg.com"})};
    return sites;
}

}  // namespace mirrow::app
