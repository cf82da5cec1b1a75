#include "placeholders.h"

#include <QRegularExpression>

#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

PlaceholderSources &sources()
{
    static PlaceholderSources current;
    return current;
}

Placeholders builtInValues(SessionValues session)
{
    const PlaceholderSources &from = sources();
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
        {QStringLiteral("officialWeb"), from.officialWebDomain ? from.officialWebDomain() : QString()},
    };
    if (session == SessionValues::Included) {
        const SessionPlaceholders user = from.session ? from.session() : SessionPlaceholders{};
        values.insert(QStringLiteral("token"), user.token);
        values.insert(QStringLiteral("name"), user.name);
        values.insert(QStringLiteral("uid"), user.uid);
    }
    return values;
}

}  // namespace

void setPlaceholderSources(PlaceholderSources newSources) { sources() = std::move(newSources); }

QString fillPlaceholders(const QString &text, const Placeholders &placeholders, SessionValues session)
{
    static const QRegularExpression kPlaceholder(QStringLiteral("\\{{2,}.*?\\}{2,}"));
    if (!text.contains(QStringLiteral("{{")))
        return text;
    Placeholders values = builtInValues(session);
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it)
        values.insert(it.key(), it.value());

    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    auto matches = kPlaceholder.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString whole = match.captured(0);
        const QString name = whole.mid(2, whole.size() - 4);
        out += QStringView(text).mid(done, match.capturedStart(0) - done);
        auto found = values.constFind(name);
        out += found != values.constEnd() ? *found : whole;
        done = match.capturedEnd(0);
    }
    out += QStringView(text).mid(done);
    return out;
}

std::optional<QString> fillPlaceholders(const std::optional<QString> &text, const Placeholders &placeholders,
                                        SessionValues session)
{
    if (!text)
        return std::nullopt;
    return fillPlaceholders(*text, placeholders, session);
}

}  // namespace mirrow::app
