#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "vpn/nodes/nodes_store.h"

namespace mirrow::app {

// One tab of the nodes page: its label (the first of the keys that has a translation, else the last key)
// and the node type its list shows.
struct NodesTab {
    QStringList labelKeys;
    QString type;

    bool operator==(const NodesTab &other) const = default;
};

// Whether the first tab lists the sign-up nodes: a new user, and sign-up nodes to list (for an admin,
// disabled ones count too).
bool usesSignupNodes(bool newUser, bool admin, const NodesByType &enabled, const NodesByType &disabled);
// The tabs: free (or sign-up), regular, VIP, and for admins the other free type.
QList<NodesTab> nodesPageTabs(bool admin, bool useSignup);
// The country button shows unless the "|"-separated list hides "ALL" or the chosen country; admins always
// see it.
bool countryButtonShown(const QString &hiddenCountries, const QString &chosenCountry, bool admin);
// The popup count after the regular-versus-VIP popup closed.
int popupCountAfterClose(int count, int limit, bool notShowAgain);
// The country explanation as rich text: `message` with every "{{country}}" replaced by the country's name
// in bold, everything else shown as plain text.
QString countryLocationHtml(const QString &message, const QString &countryName);

}  // namespace mirrow::app
