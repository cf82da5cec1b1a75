#include "redaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

namespace mirrow::app {
namespace {

// Field names whose values are credentials or one-time codes. "code" alone is left out on purpose: it names
// error codes everywhere in the app.
const QSet<QString> &secretNames()
{
    static const QSet<QString> kNames = {
        QStringLiteral("token"),          QStringLiteral("access_token"),   QStringLiteral("refresh_token"),
        QStringLiteral("password"),       QStringLiteral("new_password"),   QStringLiteral("old_password"),
        QStringLiteral("passwd"),         QStringLiteral("pwd"),            QStringLiteral("secret"),
        QStringLiteral("sign"),           QStringLiteral("verify_code"),    QStringLiteral("verification_code"),
        QStringLiteral("captcha"),        QStringLiteral("api_key"),        QStringLiteral("apikey"),
        QStringLiteral("macostoken"),     QStringLiteral("newrelictoken"),
    };
    return kNames;
}

QString namesAlternation()
{
    QStringList names;
    for (const QString &name : secretNames())
        names.append(QRegularExpression::escape(name));
    names.sort();
    return names.join(QLatin1Char('|'));
}

}  // namespace

bool isSecretFieldName(const QString &name) { return secretNames().contains(name.toLower()); }

QString redactSecrets(const QString &text)
{
    // Each pattern below needs one of these characters ('?' for a URL query, '=' for a pair, '"' for a JSON
    // member): most log lines have none, and they skip the patterns (and the start their first compile).
    const auto mayHoldSecret = [](QChar c) { return c == u'?' || c == u'=' || c == u'"'; };
    if (std::none_of(text.cbegin(), text.cend(), mayHoldSecret))
        return text;
    // scheme://rest?query → scheme://rest?[redacted]; the query ends at white space, a quote or a fragment.
    static const QRegularExpression kUrlQuery(QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)\?[^\s#"'<>]*)re"));
    // key=value outside URLs, for example in a form body; the key must not be part of a longer name.
    static const QRegularExpression kPair(
        QStringLiteral(R"re((?<![A-Za-z0-9_])(%1)=([^&\s"',;]*))re").arg(namesAlternation()),
        QRegularExpression::CaseInsensitiveOption);
    // "key": "value" or "key": 123 in JSON text.
    static const QRegularExpression kJsonMember(
        QStringLiteral(R"re(("(%1)"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s]+))re").arg(namesAlternation()),
        QRegularExpression::CaseInsensitiveOption);

    QString out = text;
    out.replace(kUrlQuery, QStringLiteral("\\1?") + redactedPlaceholder());
    out.replace(kPair, QStringLiteral("\\1=") + redactedPlaceholder());
    out.replace(kJsonMember, QStringLiteral("\\1\"") + redactedPlaceholder() + QLatin1Char('"'));
    return out;
}

QVariant redactSecretsIn(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return redactSecrets(value.toString());
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = isSecretFieldName(it.key()) ? QVariant(redactedPlaceholder()) : redactSecretsIn(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = redactSecretsIn(item);
        return list;
    }
    default:
        return value;
    }
}

}  // namespace mirrow::app
