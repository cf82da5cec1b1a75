/*
 * Fills {{name}} marks in a text from one table of values, built from the app's identity, the
 * configuration and an optional session, with the caller's entries laid over it. The text is
 * scanned once from left to right, so marks inside an inserted value are not filled in turn. The
 * optional overload only handles none and passes the rest on.
 */
#include "placeholders.h"

#include <QRegularExpression>

#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

// Nothing is kept between calls: the identity and configuration getters are asked again each time.
Placeholders builtInValues(const std::optional<SessionPlaceholders> &session)
{
    Placeholders values{
        {QStringLiteral("app"), AppIdentity::app()},
        {QStringLiteral("source"), AppIdentity::source()},
        {QStringLiteral("clipboardSource"), AppIdentity::clipboardSource()},
        {QStringLiteral("channel"), AppIdentity::channel()},
        {QStringLiteral("platform"), AppIdentity::platform()},
        {QStringLiteral("device"), AppIdentity::device()},
        {QStringLiteral("osVersion"), AppIdentity::osVersion()},
        {QStringLiteral("lang"), AppIdentity::lang()},
        {QStringLiteral("bundleID"), AppIdentity::bundleID()},
        {QStringLiteral("version"), AppIdentity::version()},
        {QStringLiteral("build"), AppIdentity::build()},
        {QStringLiteral("officialWeb"), RemoteConfig::instance().derived().officialWebDomain},
    };
    if (session) {
        values.insert(QStringLiteral("token"), session->token);
        values.insert(QStringLiteral("name"), session->name);
        values.insert(QStringLiteral("uid"), session->uid);
    }
    return values;
}

}  // namespace

QString fillPlaceholders(const QString &text, const Placeholders &placeholders,
                         const std::optional<SessionPlaceholders> &session)
{
    // The lazy middle ends at the nearest closing pair, so "{{app}} {{lang}}" gives two matches,
    // not one.
    static const QRegularExpression kPlaceholder(QStringLiteral("\\{{2,}.*?\\}{2,}"));
    if (!text.contains(QStringLiteral("{{")))
        return text;
    Placeholders values = builtInValues(session);
    // Must follow the built-in values, since insert replaces an entry of the same name.
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it)
        values.insert(it.key(), it.value());

    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    auto matches = kPlaceholder.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString whole = match.captured(0);
        // Cuts two characters from each end: "{{app}}" has 7, so mid(2, 3) gives "app". A match
        // has at least 4, so the length is never negative.
        const QString name = whole.mid(2, whole.size() - 4);
        out += QStringView(text).mid(done, match.capturedStart(0) - done);
        auto found = values.constFind(name);
        out += found != values.constEnd() ? *found : whole;
        done = match.capturedEnd(0);
    }
    // The rest after the last match, or the whole text when nothing matched.
    out += QStringView(text).mid(done);
    return out;
}

std::optional<QString> fillPlaceholders(const std::optional<QString> &text, const Placeholders &placeholders,
                                        const std::optional<SessionPlaceholders> &session)
{
    if (!text)
        return std::nullopt;
    return fillPlaceholders(*text, placeholders, session);
}

}  // namespace mirrow::app
