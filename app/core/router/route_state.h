#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace mirrow::app {

// One query item, decoded: "+" counts as a space, as in an HTML form.
using QueryItem = std::pair<QString, QString>;

// Splits an encoded query ("a=1&b=x+y") into decoded items, in order.
QList<QueryItem> parseQuery(const QString &encodedQuery);
// Builds an encoded query from items, each side encoded as a query component (space as "+").
QString encodeQuery(const QList<QueryItem> &items);

// What a redirect and a page see of one navigation: where it goes, with what, and which route matched.
struct RouteState {
    QString location;                                // path, query and fragment as navigated
    QString path;                                    // decoded path
    QString encodedQuery;                            // without the "?"
    QString fragment;
    QVariantMap queryParameters;                     // first value of each key, as text
    QMap<QString, QStringList> queryParametersAll;   // every value of each key, in order
    QVariant extra;                                  // what the navigation carried besides the location
    QString name;                                    // the matched route's name; empty for an unnamed route
    QString fullPath;                                // the matched route's pattern, e.g. "/store"
    QVariantMap pathParameters;                      // values of ":name" segments
    QString error;                                   // why the error page shows, when it does

    static RouteState forLocation(const QString &location, const QVariant &extra = {});
    bool extraIsMap() const { return extra.metaType().id() == QMetaType::QVariantMap; }
};

}  // namespace mirrow::app
