/*
 * Turns a call's arguments into a string map, all or nothing, and reads flags from it by a rule
 * for each key. read() fills a local map and moves it into the result only after the whole input
 * has passed, so isReadable() and the lookups agree. flag() joins flagRuleOf() and readFlag(),
 * which also work without an arguments object.
 */
#include "channel_arguments.h"

#include <algorithm>
#include <array>

namespace mirrow::channels {
namespace {

struct FlagKey {
    QLatin1StringView key;
    FlagRule rule;
};

constexpr std::array kFlagKeys{
    FlagKey{QLatin1StringView("useProxy"), FlagRule::PresentAndNotEmpty},
    FlagKey{QLatin1StringView("prefer_ipv6"), FlagRule::ExactlyTrue},
};

}  // namespace

ChannelArguments ChannelArguments::read(const QVariant &arguments)
{
    ChannelArguments out;
    if (arguments.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariantMap map = arguments.toMap();
    QHash<QString, QString> values;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The app sends no null values; one that arrives anyway counts as absent.
        if (!it.value().isValid())
            continue;
        // One value of another type rejects the whole map: {"a": "x", "b": 1} returns with
        // m_values still empty, so "a" is absent too.
        if (it.value().typeId() != QMetaType::QString)
            return out;
        values.insert(it.key(), it.value().toString());
    }
    out.m_values = std::move(values);
    out.m_readable = true;
    return out;
}

bool ChannelArguments::hasAll(std::span<const QLatin1StringView> keys) const
{
    // An empty key list gives true, even for unreadable arguments.
    return std::all_of(keys.begin(), keys.end(), [this](QLatin1StringView key) { return has(key); });
}

std::optional<QString> ChannelArguments::value(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

QString ChannelArguments::text(const QString &key, const QString &fallback) const
{
    return value(key).value_or(fallback);
}

bool ChannelArguments::flag(const QString &key) const { return readFlag(flagRuleOf(key), value(key)); }

FlagRule flagRuleOf(const QString &key)
{
    auto it = std::find_if(kFlagKeys.begin(), kFlagKeys.end(), [&](const FlagKey &f) { return f.key == key; });
    return it == kFlagKeys.end() ? FlagRule::PresentAndNotEmpty : it->rule;
}

bool readFlag(FlagRule rule, const std::optional<QString> &value)
{
    switch (rule) {
    case FlagRule::PresentAndNotEmpty:
        // An absent key and an empty text both give false here, though has() tells them apart.
        return value && !value->isEmpty();
    case FlagRule::ExactlyTrue:
        return value && *value == QLatin1StringView("true");
    }
    return false;
}

}  // namespace mirrow::channels
