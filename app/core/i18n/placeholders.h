#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace mirrow::app {

// Placeholder names to their texts, as callers pass them to translate and fillPlaceholders.
using Placeholders = QHash<QString, QString>;

// The session's values that links to the service's own pages may carry.
struct SessionPlaceholders {
    QString token;
    QString name;
    QString uid;
};

// Where the placeholders that the identity does not hold come from. The configuration fills in the official
// web domain once it is applied; the session store fills in the signed-in user.
struct PlaceholderSources {
    std::function<QString()> officialWebDomain;
    std::function<SessionPlaceholders()> session;
};
void setPlaceholderSources(PlaceholderSources sources);

// Whether the session's token, name and uid may be filled in. General texts never get them, so a text from
// the service cannot carry the session away; only links to the service's own domain ask for them.
enum class SessionValues { Excluded, Included };

// Replaces every {{name}} (two or more braces on each side, on one line) whose name has a value: the built-in
// identity values ("app", "source", "clipboardSource", "channel", "platform", "device", "osVersion", "lang",
// "bundleID", "version", "build", "officialWeb"; with SessionValues::Included also "token", "name", "uid")
// with the caller's placeholders over them. A placeholder without a value stays as it is. None gives none.
std::optional<QString> fillPlaceholders(const std::optional<QString> &text, const Placeholders &placeholders = {},
                                        SessionValues session = SessionValues::Excluded);
QString fillPlaceholders(const QString &text, const Placeholders &placeholders = {},
                         SessionValues session = SessionValues::Excluded);

}  // namespace mirrow::app
