/*
 * Turns a location string into the decoded RouteState that redirects and pages read, and converts
 * queries between text and item lists.
 */
#include "route_state.h"

#include <QUrl>

namespace mirrow::app {

QList<QueryItem> parseQuery(const QString &encodedQuery)
{
    QList<QueryItem> items;
    // The plus signs are replaced before percent-decoding, so an encoded "%2B" still comes out as
    // a real plus: "a+b%2Bc" gives "a b+c".
    const auto decode = [](QString part) {
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    for (const QString &piece : encodedQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            items.append({decode(piece), QString()});
        else
            items.append({decode(piece.left(equals)), decode(piece.mid(equals + 1))});
    }
    return items;
}

QString encodeQuery(const QList<QueryItem> &items)
{
    const auto encode = [](const QString &part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part)).replace(QStringLiteral("%20"), QStringLiteral("+"));
    };
    QStringList pieces;
    for (const auto &[key, value] : items)
        pieces.append(encode(key) + QLatin1Char('=') + encode(value));
    return pieces.join(QLatin1Char('&'));
}

RouteState RouteState::forLocation(const QString &location, const QVariant &extra)
{
    RouteState state;
    state.location = location;
    state.extra = extra;
    const QUrl url(location);
    state.path = url.path(QUrl::FullyDecoded);
    // A location such as "?a=1" has no path and counts as the root.
    if (state.path.isEmpty())
        state.path = QStringLiteral("/");
    state.encodedQuery = url.query(QUrl::FullyEncoded);
    state.fragment = url.fragment(QUrl::FullyDecoded);
    // For "a=1&a=2" the single-value map keeps "1", while the full map holds both values in order.
    for (const auto &[key, value] : parseQuery(state.encodedQuery)) {
        if (!state.queryParameters.contains(key))
            state.queryParameters.insert(key, value);
        state.queryParametersAll[key].append(value);
    }
    return state;
}

}  // namespace mirrow::app
