#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>
#include <span>

// How the host reads the arguments of a call on the VPN channel: a map from string keys to string values,
// or nothing. A missing key is absent and an empty string is a value. Arguments that are missing, or that
// are not such a map as a whole (one number, flag or list in it is enough), leave every key absent.
namespace mirrow::channels {

class ChannelArguments {
public:
    ChannelArguments() = default;
    static ChannelArguments read(const QVariant &arguments);

    // False when the arguments were missing or unreadable; every key is then absent.
    bool isReadable() const { return m_readable; }

    bool has(const QString &key) const { return value(key).has_value(); }
    bool hasAll(std::span<const QLatin1StringView> keys) const;
    std::optional<QString> value(const QString &key) const;
    // The value, or `fallback` when the key is absent.
    QString text(const QString &key, const QString &fallback = {}) const;

    // Flags travel as texts; each flag key has its own rule (see readFlag).
    bool flag(const QString &key) const;

private:
    QHash<QString, QString> m_values;
    bool m_readable = false;
};

// The rules by which a text becomes a flag.
enum class FlagRule {
    PresentAndNotEmpty,  // "useProxy": "0" and "false" count as true too
    ExactlyTrue,         // "prefer_ipv6": only "true" counts, "True" does not
};

// The rule of a flag key; keys outside the table use PresentAndNotEmpty.
FlagRule flagRuleOf(const QString &key);
bool readFlag(FlagRule rule, const std::optional<QString> &value);

}  // namespace mirrow::channels
