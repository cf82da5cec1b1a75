#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// The texts navigation shows, by translation key, with the lookup rules of the translation tables: a key
// without a text gives the fallback when there is one, else the key itself.
QString navText(const QString &key, const std::optional<QString> &fallback = std::nullopt);
// The text of the first key that has one; without any, the fallback, else the last key.
QString navTextFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt);

}  // namespace mirrow::app
