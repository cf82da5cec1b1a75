/*
 * Tests text against a pattern for HTML, given by the caller or by an installed source, with
 * kDefaultHtmlPattern where there is none.
 */
#include "html_check.h"

#include <QRegularExpression>

namespace mirrow::app {
namespace {

std::function<std::optional<QString>()> &patternSource()
{
    static std::function<std::optional<QString>()> source;
    return source;
}

// The pattern comes from the server and rarely changes: compile it once per value.
const QRegularExpression &compiled(const QString &pattern)
{
    // Kept per thread, so no lock is needed; the returned reference changes with the next pattern
    // on the same thread.
    thread_local QString lastPattern;
    thread_local QRegularExpression lastExpression;
    thread_local bool filled = false;
    if (!filled || pattern != lastPattern) {
        // An invalid pattern is remembered as well, so the default compiled in its place serves
        // until the pattern changes.
        lastPattern = pattern;
        lastExpression = QRegularExpression(pattern);
        if (!lastExpression.isValid())
            lastExpression = QRegularExpression(QString::fromLatin1(kDefaultHtmlPattern));
        filled = true;
    }
    return lastExpression;
}

}  // namespace

bool containsHtml(const QString &text, const std::optional<QString> &pattern)
{
    // No pattern selects the default, while an empty one turns the check off.
    const QString chosen = pattern.value_or(QString::fromLatin1(kDefaultHtmlPattern));
    if (text.isEmpty() || chosen.isEmpty())
        return false;
    return compiled(chosen).match(text).hasMatch();
}

bool containsHtml(const QString &text)
{
    const auto &source = patternSource();
    return containsHtml(text, source ? source() : std::nullopt);
}

void setHtmlPatternSource(std::function<std::optional<QString>()> source) { patternSource() = std::move(source); }

}  // namespace mirrow::app
