#include "nav_text.h"

#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

// The current language's text for a key. The locale model holds no tables yet, so every key is missing
// until the translation lookup answers here.
std::optional<QString> lookup(const QString &)
{
    (void)LocaleModel::instance();
    return std::nullopt;
}

}  // namespace

QString navText(const QString &key, const std::optional<QString> &fallback)
{
    if (auto text = lookup(key))
        return *text;
    return fallback.value_or(key);
}

QString navTextFirst(const QStringList &keys, const std::optional<QString> &fallback)
{
    for (const QString &key : keys)
        if (auto text = lookup(key))
            return *text;
    if (fallback)
        return *fallback;
    return keys.isEmpty() ? QString() : keys.last();
}

}  // namespace mirrow::app
