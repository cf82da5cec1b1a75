/*
 * Finds which routes of a nested table a path selects, and the full pattern of a route from its
 * name. Matching walks the table depth first in declaration order, consuming path segments as it
 * descends; the first chain that uses up every segment wins, so an earlier route shadows a later
 * one. The matches hold pointers into the table, which must stay alive and unchanged while a
 * result is in use.
 */
#include "route_def.h"

namespace mirrow::app {
namespace {

// Empty parts are dropped, so "/" has no segments and "/a//b/" equals "/a/b".
QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

bool matchRoutes(const QList<RouteDef> &routes, const QString &parentPath, const QStringList &segments, qsizetype at,
                 LocationMatch &out)
{
    for (const RouteDef &route : routes) {
        // A shell consumes no segment and cannot match by itself; it joins the result when one of
        // its routes does.
        if (route.shell) {
            LocationMatch inner;
            if (matchRoutes(route.routes, parentPath, segments, at, inner)) {
                out.matches.append({&route, parentPath});
                out.matches.append(inner.matches);
                out.pathParameters.insert(inner.pathParameters);
                return true;
            }
            continue;
        }
        const QString fullPath = joinRoutePaths(parentPath, route.path);
        const QStringList pattern = segmentsOf(route.path);
        if (at + pattern.size() > segments.size())
            continue;
        QVariantMap captured;
        bool same = true;
        for (qsizetype i = 0; i < pattern.size() && same; ++i) {
            const QString &part = pattern.at(i);
            if (part.startsWith(QLatin1Char(':')))
                captured.insert(part.mid(1), segments.at(at + i));
            else
                same = part == segments.at(at + i);
        }
        if (!same)
            continue;
        const qsizetype next = at + pattern.size();
        if (next == segments.size()) {
            out.matches.append({&route, fullPath});
            out.pathParameters.insert(captured);
            return true;
        }
        // For "/shop/7" a "/" route consumes nothing, so its child "shop/:id" takes both segments
        // and captures id as "7". The local result keeps a failed branch from leaving entries in
        // `out`.
        LocationMatch inner;
        if (matchRoutes(route.routes, fullPath, segments, next, inner)) {
            out.matches.append({&route, fullPath});
            out.matches.append(inner.matches);
            out.pathParameters.insert(captured);
            // Inserted last, so on a repeated parameter name the deeper route's value stays.
            out.pathParameters.insert(inner.pathParameters);
            return true;
        }
    }
    return false;
}

std::optional<QString> findName(const QList<RouteDef> &routes, const QString &parentPath, const QString &name)
{
    for (const RouteDef &route : routes) {
        const QString fullPath = route.shell ? parentPath : joinRoutePaths(parentPath, route.path);
        if (!route.shell && route.name == name)
            return fullPath;
        if (auto inner = findName(route.routes, fullPath, name))
            return inner;
    }
    return std::nullopt;
}

}  // namespace

QString joinRoutePaths(const QString &parent, const QString &child)
{
    if (child.startsWith(QLatin1Char('/')) || parent.isEmpty())
        return child.startsWith(QLatin1Char('/')) ? child : QLatin1Char('/') + child;
    if (parent.endsWith(QLatin1Char('/')))
        return parent + child;
    return parent + QLatin1Char('/') + child;
}

LocationMatch matchLocation(const QList<RouteDef> &routes, const QString &path)
{
    LocationMatch out;
    out.found = matchRoutes(routes, QString(), segmentsOf(path), 0, out);
    if (!out.found)
        out = {};
    return out;
}

std::optional<QString> fullPathOfName(const QList<RouteDef> &routes, const QString &name)
{
    // Unnamed routes carry an empty name, so searching for one would return the first of them.
    if (name.isEmpty())
        return std::nullopt;
    return findName(routes, QString(), name);
}

}  // namespace mirrow::app
