#pragma once

#include <QHash>
#include <QString>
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

// Replaces every {{name}} (two or more braces on each side, on one line) whose name has a value: the built-in
// identity values ("app", "source", "clipboardSource", "channel", "platform", "device", "osVersion", "lang",
// "bundleID", "version", "build", and "officialWeb", the calling context's configured official web domain;
// with `session` given also "token", "name", "uid") with the caller's placeholders over them. General texts
// are given no session, so a text from the service cannot carry it away; only links to the service's own
// domain hand it in. A placeholder without a value stays as it is. None gives none.
std::optional<QString> fillPlaceholders(const std::optional<QString> &text, const Placeholders &placeholders = {},
                                        const std::optional<SessionPlaceholders> &session = std::nullopt);
QString fillPlaceholders(const QString &text, const Placeholders &placeholders = {},
                         const std::optional<SessionPlaceholders> &session = std::nullopt);

}  // namespace mirrow::app
