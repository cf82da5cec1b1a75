/*
 * Builds the signature that goes out with a request: an MD5 digest over its content and a value
 * shared with the service. One overload of signRequest digests a field map as compact JSON
 * followed by the constant, the other an encoded path and query after a character substitution.
 * Both read SigningValues::current() on each call, and both place the timestamp before hashing, so
 * the digest covers it.
 */
#include "request_signer.h"

#include <QCryptographicHash>
#include <QDateTime>

#include "compact_json.h"
#include "core/deployment_settings.h"
#include "core/logs/app_log.h"
#include "url_building.h"

namespace mirrow::app {
namespace {

// True for an empty text as well, so the caller has to check the length itself.
bool isLowerHex(const QString &text)
{
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

}  // namespace

const char *SigningValues::defaultConstant() { return "5f2b8c1e9d4a7036b1e8f0c2d9a4b7e6c3f1a850"; }
const char *SigningValues::defaultQueryTable() { return "*!@#$%^()-_"; }

SigningValues SigningValues::current()
{
    SigningValues values;
    const QString constant =
        DeploymentSettings::text(QStringLiteral("api/signing_constant"), QString::fromLatin1(defaultConstant()));
    if (constant.size() == 40 && isLowerHex(constant)) {
        values.constant = constant.toLatin1();
    } else {
        // The value itself is never logged: it is shared with the service.
        debugLog(QStringLiteral("api/signing_constant is not 40 lower-case hex characters; using the built-in one"));
        values.constant = defaultConstant();
    }
    const QString table =
        DeploymentSettings::text(QStringLiteral("api/query_sign_table"), QString::fromLatin1(defaultQueryTable()));
    // Digit 9 reads index 10 of the table, so a shorter one would be read past its end.
    if (table.size() == 11) {
        values.queryTable = table;
    } else {
        debugLog(QStringLiteral("api/query_sign_table does not have 11 characters; using the built-in one"));
        values.queryTable = QString::fromLatin1(defaultQueryTable());
    }
    return values;
}

QString md5HexOfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString md5Hex(const std::optional<QString> &text)
{
    // No text gives "", while an empty text still gives the digest of zero bytes.
    if (!text)
        return {};
    return md5HexOfBytes(text->toUtf8());
}

qint64 currentMillis() { return QDateTime::currentMSecsSinceEpoch(); }

QString signRequest(FieldMap &fields, qint64 nowMs)
{
    // Must come before the serialising, so that the digest covers the same timestamp the caller
    // sends.
    fields.insert(QStringLiteral("timestamp"), QVariant::fromValue<qint64>(nowMs));
    QByteArray text = compactJsonSortedKeys(fields);
    text.append(SigningValues::current().constant);
    return md5HexOfBytes(text);
}

QString substituteForQuerySignature(const QString &text, const QString &table)
{
    QString out = text;
    // With the table "ABCDEFGHIJK", "&a=19" becomes "Aa=CK": "&" takes index 0, 1 takes index 2
    // and 9 takes index 10.
    for (QChar &c : out) {
        if (c == QLatin1Char('&'))
            c = table.at(0);
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = table.at(1 + (c.unicode() - '0'));
    }
    return out;
}

QString signRequest(const QString &encodedPathWithQuery, qint64 nowMs)
{
    // This suffix is returned as it stands; the substitution changes only the digest's input, not
    // the URL.
    const QString suffix = querySeparator(encodedPathWithQuery) + QStringLiteral("timestamp=") + QString::number(nowMs);
    const QString signedText =
        substituteForQuerySignature(encodedPathWithQuery + suffix, SigningValues::current().queryTable);
    return suffix + QStringLiteral("&sign=") + md5Hex(signedText);
}

}  // namespace mirrow::app
