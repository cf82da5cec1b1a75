#include "html_check.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/config/remote_config.h"

namespace mirrow::app {
namespace {

const QRegularExpression &defaultExpression()
{
    static const QRegularExpression expression(QString::fromLatin1(kDefaultHtmlPattern));
    return expression;
}

// The pattern comes from the server and rarely changes: compile it once per value. A pattern that does not
// compile, or that once ran into the engine's backtracking limit, is replaced by the built-in one until the
// configured value changes, so a bad value never costs the UI thread more than one attempt.
struct CompiledPattern {
    QString pattern;
    QRegularExpression expression;
    bool filled = false;
};

CompiledPattern &lastCompiled()
{
    thread_local CompiledPattern compiled;
    return compiled;
}

const QRegularExpression &compiled(const QString &pattern)
{
    CompiledPattern &last = lastCompiled();
    if (!last.filled || pattern != last.pattern) {
        last.pattern = pattern;
        last.expression = QRegularExpression(pattern);
        if (!last.expression.isValid())
            last.expression = defaultExpression();
        last.filled = true;
    }
    return last.expression;
}

}  // namespace

bool containsHtml(const QString &text, const std::optional<QString> &pattern)
{
    const QString chosen = pattern.value_or(QString::fromLatin1(kDefaultHtmlPattern));
    if (text.isEmpty() || chosen.isEmpty())
        return false;
    const QRegularExpressionMatch match = compiled(chosen).match(text);
    if (match.isValid())
        return match.hasMatch();
    // The engine gave up on this text (its match limit): the built-in pattern decides from now on.
    lastCompiled().expression = defaultExpression();
    return defaultExpression().match(text).hasMatch();
}

bool containsHtml(const QString &text)
{
    return containsHtml(text, RemoteConfig::instance().value(QStringLiteral("html_check_regex")));
}

QString withoutDirectionOverrides(const QString &name)
{
    const auto isOverride = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(name.cbegin(), name.cend(), isOverride))
        return name;
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (!isOverride(c))
            out.append(c);
    return out;
}

}  // namespace mirrow::app
