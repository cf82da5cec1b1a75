#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mirrow::app {

// The match types of a hand-made rule, in the order the add row's menu lists them.
inline const QStringList kSplitMatchTypes{QStringLiteral("wildcard"), QStringLiteral("contains"), QStringLiteral("equals"),
                                          QStringLiteral("startswith"), QStringLiteral("endswith")};

// A rule of a mode's list as a record. Lists stored before rules were records hold plain domain texts: such
// an entry reads as a "contains" rule of that one domain.
QJsonObject splitRuleAt(const QJsonArray &list, int index);
// The whole list as records; the first change of an older list stores it in this form.
QJsonArray splitRuleRecords(const QJsonArray &list);
bool hasSplitRuleNamed(const QJsonArray &list, const QString &name, Qt::CaseSensitivity sensitivity);

// What the add row turns the typed text into: trimmed, and a pasted web address reduced to its host; an
// address or address range stays as typed.
QString splitRuleText(const QString &typed);

// The outcome of an add: the translation key of its refusal, or the rule put at the top of the list.
struct SplitRuleAdd {
    QString errorKey;
    QJsonObject rule;
};
SplitRuleAdd addSplitRuleTo(QJsonArray &list, const QString &typed, const QString &matchType);

// Stores `logo` in the rule named `name` of `list`; a rule removed meanwhile gets nothing and no other rule
// takes its logo. Whether a rule took it.
bool storeSplitRuleLogo(QJsonArray &list, const QString &name, const QString &logo);

// The second line of a chosen rule's row ("cidr_rule_label" or the match type); empty for "default".
QString splitRuleSubtitle(const QJsonObject &rule);
// The text of the description popup of a rule or a popular site.
QString splitRuleDescription(const QJsonObject &rule);
// The row's title: the name, or the label of the service's own list for "default".
QString splitRuleTitle(const QJsonObject &rule);

// The sites offered for one-tap adding: the configured list, else the built-in one, which this installs.
// Process-wide, so a logo fetched once stays for every editor.
QJsonArray &popularSplitSites();

}  // namespace mirrow::app
