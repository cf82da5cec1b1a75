#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// Finds a closing tag: "</", then quoted texts or characters other than quotes and ">", then ">".
inline constexpr const char *kDefaultHtmlPattern = R"(</("[^"]*"|'[^']*'|[^'">])*>)";

// True when the text is not empty, the pattern is not empty and it matches somewhere in the text
// (case-sensitive, single-line). None uses the built-in pattern; so does a pattern that does not compile.
bool containsHtml(const QString &text, const std::optional<QString> &pattern);

// The same with the pattern of the calling context's configuration ("html_check_regex"); without one the
// built-in pattern applies.
bool containsHtml(const QString &text);

// A name from the service as the app shows it: without the characters that override or isolate the
// direction of the text around them (U+202A to U+202E, U+2066 to U+2069), with which a name could show
// as another, reversed or spilling over what follows it.
QString withoutDirectionOverrides(const QString &name);

}  // namespace mirrow::app
