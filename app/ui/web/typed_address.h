#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class Navigation;

// The address pattern of bare host names and IPv4 addresses, with an optional port, path, query and fragment.
extern const QString kBuiltInAddressPattern;
// Longer texts are never taken for an address (nor matched against a configured pattern).
inline constexpr qsizetype kMaxTypedAddressLength = 2048;

// The query address of a web search for `text`, the text percent-encoded as one query value.
QString webSearchAddress(const QString &text);

// Whether the whole `text` is an address by `pattern` (none: the built-in one). False for an empty text, an
// empty pattern and a text over kMaxTypedAddressLength; a pattern that is not a valid regular expression
// gives way to the built-in one.
bool matchesAddressPattern(const QString &text, const std::optional<QString> &pattern);
// The same with the remote configuration's "url_regex" when it is present (even empty).
bool matchesAddressPattern(const QString &text);

// What a typed text opens: a text with a scheme (RFC 3986, QUrl's strict mode) as it is, an address by the
// pattern with "https://" in front, anything else as a web search.
QString typedAddressTarget(const QString &text, const std::optional<QString> &pattern);

// Opens the typed text by that rule (see openContentLink: outside only http, https and mailto; in the app
// only what outside links may open). Not awaited by its callers.
QCoro::Task<> openTypedAddress(const Navigation *navigation, QString text);

}  // namespace mirrow::app
