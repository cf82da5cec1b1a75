#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace mirrow::app {

// A version text with a part that is not an integer.
class VersionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VersionParts {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 revision = 0;
};

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`; missing parts count as 0 ("1.2" equals "1.2.0").
// Raises VersionFormatError when a part is not an integer.
int compareVersions(const QString &a, const QString &b);

// The first three parts; a missing or non-integer part is 0; further parts are ignored.
VersionParts parseVersion(const QString &text);

// True when `a` is newer than `b` by major, minor and revision; equal versions are not newer.
bool isVersionNewer(const QString &a, const QString &b);

// True when a non-empty minimum is newer than the app version, or a non-empty maximum is older than it.
bool isVersionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum,
                      const QString &appVersion);
// The same against this build's version.
bool isVersionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum);

// The whole text matches the pattern, case-sensitively; "*" stands for any run of characters (possibly empty),
// "?" for exactly one character that is not a line break, and every other character for itself.
bool matchesWildcard(const QString &pattern, const QString &text);

// Whether the rule that `rules` holds for `target` admits the app version: "all" (any case), or items joined
// by "|" of the forms ">x", "<x" and "x" (digits and dots). An item that is not of these forms never matches.
// Raises VersionFormatError when the app version is malformed.
bool versionRuleMatches(const QString &target, const QJsonObject &rules, const QString &appVersion);

// Who the app is, for the targets of a switch.
struct SwitchTargets {
    QString channel;
    QString bundleID;
    QString appVersion;

    static SwitchTargets current();
};

// A switch value: a JSON object with a "status" flag and version rules for any of the targets channel,
// bundle id, "<channel>::<bundle id>", "macos" and "macos::<bundle id>". On when the status is on and one
// target's rule admits the app version; any malformed part makes it off.
bool isSwitchValueOn(const std::optional<QString> &value, const SwitchTargets &targets);
// The switch under `key` of the applied configuration.
bool isSwitchOn(const QString &key);

// A configuration text read as a decimal number, at least 0; `fallback` when absent or not a number.
double configNumberFrom(const std::optional<QString> &value, double fallback);
// The number under `key` of the applied configuration.
double configNumber(const QString &key, double fallback);

}  // namespace mirrow::app
