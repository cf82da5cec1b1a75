/*
 * Holds the decisions of the nodes page as functions without state: which tabs it has, whether the
 * country button shows, how the pop-up count moves and how the country text is built. The results
 * depend only on the arguments, so the page can recompute them on every change and compare tab
 * sets by value.
 */
#include "nodes_page_rules.h"

namespace mirrow::app {
namespace {

// A type that is missing and a type whose regions are all empty both count as having no nodes.
bool hasNodes(const NodesByType &lists, const QString &type)
{
    const RegionNodes regions = lists.value(type);
    for (const QList<Node> &nodes : regions)
        if (!nodes.isEmpty())
            return true;
    return false;
}

const QString kFree = QStringLiteral("free");
const QString kFreeSignup = QStringLiteral("free_signup");

}  // namespace

bool usesSignupNodes(bool newUser, bool admin, const NodesByType &enabled, const NodesByType &disabled)
{
    return newUser && (hasNodes(enabled, kFreeSignup) || (admin && hasNodes(disabled, kFreeSignup)));
}

// The order is fixed, since the page finds "regular" at 1 and "vip" at 2; the admin tab must stay
// last.
QList<NodesTab> nodesPageTabs(bool admin, bool useSignup)
{
    QList<NodesTab> tabs;
    tabs.append(useSignup ? NodesTab{{QStringLiteral("node_free_signup"), QStringLiteral("node_free")}, kFreeSignup}
                          : NodesTab{{QStringLiteral("node_free")}, kFree});
    tabs.append({{QStringLiteral("node_vip")}, QStringLiteral("regular")});
    tabs.append({{QStringLiteral("node_svip")}, QStringLiteral("vip")});
    if (admin) {
        // With sign-up nodes in the first tab the suffix is empty, so four keys shrink to
        // "node_admin_free" and "node_free". Otherwise the "_signup" variant comes before each
        // plain key.
        const QString signup = useSignup ? QString() : QStringLiteral("_signup");
        QStringList keys{QStringLiteral("node_admin_free") + signup, QStringLiteral("node_admin_free"),
                         QStringLiteral("node_free") + signup, QStringLiteral("node_free")};
        keys.removeDuplicates();
        tabs.append({keys, useSignup ? kFree : kFreeSignup});
    }
    return tabs;
}

bool countryButtonShown(const QString &hiddenCountries, const QString &chosenCountry, bool admin)
{
    if (admin)
        return true;
    // Both sides are upper-cased, so "us|de" hides a chosen "US". An empty choice is hidden only
    // by "ALL".
    const QStringList hidden = hiddenCountries.toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (hidden.contains(QStringLiteral("ALL")))
        return false;
    return chosenCountry.isEmpty() || !hidden.contains(chosenCountry.toUpper());
}

// With a limit of 3, a count of 0 becomes 1, or 3 at once when the box is ticked.
int popupCountAfterClose(int count, int limit, bool notShowAgain) { return notShowAgain ? limit : count + 1; }

QString countryLocationHtml(const QString &message, const QString &countryName)
{
    // One placeholder yields two pieces and so one bold name between them. Splitting before the
    // name goes in means a name is not itself searched for placeholders.
    const QStringList pieces = message.split(QStringLiteral("{{country}}"));
    QString html;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            html += QStringLiteral("<b>") + countryName.toHtmlEscaped() + QStringLiteral("</b>");
        html += pieces[i].toHtmlEscaped();
    }
    return html;
}

}  // namespace mirrow::app
