#pragma once

#include <QHash>
#include <QString>
#include <optional>

class QWidget;

namespace mirrow::app {

// The badge type a user type wears: "vip" and "regular" have their own, every other type the free one.
QString badgeTypeOf(const QString &userType);

// The themed badge picture of `userType` at `size` px, with the drawn badge where the picture is missing.
// `paths` keeps each badge's resolved path, so a page looks each one up once for its life.
QWidget *accountBadge(const QString &userType, int size, QHash<QString, std::optional<QString>> &paths,
                      QWidget *parent = nullptr);

}  // namespace mirrow::app
