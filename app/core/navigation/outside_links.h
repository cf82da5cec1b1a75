#pragma once

#include <QString>
#include <QVariantMap>

namespace mirrow::app {

// Links from outside the app (deep links, notification links) are untrusted input. They may open the
// pages and harmless actions below, with only the parameters listed for each page.

// Whether an outside link may open this page or action (a name after normalisation and aliases).
bool outsideMayOpen(const QString &name);
// The parameters an outside link may give that page.
QVariantMap outsideParameters(const QString &name, const QVariantMap &parameters);
// Where an outside link's path, query and fragment may lead: the page's own location with only its
// allowed query parameters, or home for a path that is no page outside links may open.
QString outsideLocation(const QString &path, const QString &encodedQuery, const QString &fragment);

}  // namespace mirrow::app
