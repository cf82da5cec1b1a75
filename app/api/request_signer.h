#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "field_map.h"

namespace mirrow::app {

// The values the service shares with us to check request signatures. They belong to the deployment, not to
// the code: "api/signing_constant" (40 lower-case hexadecimal characters appended to the signed JSON) and
// "api/query_sign_table" (eleven characters that replace "&", "0" … "9", in that order, in a signed query).
struct SigningValues {
    QByteArray constant;
    QString queryTable;

    static SigningValues current();
    static const char *defaultConstant();
    static const char *defaultQueryTable();
};

// Lower-case hexadecimal MD5 of the text's UTF-8 bytes; "" for none.
QString md5Hex(const std::optional<QString> &text);
QString md5HexOfBytes(const QByteArray &bytes);

// Milliseconds since the Unix epoch, as requests carry them.
qint64 currentMillis();

// Map form: puts `timestamp` (now, replacing the caller's) into the map and returns the digest of the
// map's compact JSON with sorted top-level keys, followed by the signing constant. The caller adds `sign`.
QString signRequest(FieldMap &fields, qint64 nowMs = currentMillis());
// Text form: for an encoded path with its query, the suffix to append: separator, "timestamp=…",
// "&sign=" and the digest of the path, query and timestamp with "&" and digits replaced by the table.
QString signRequest(const QString &encodedPathWithQuery, qint64 nowMs = currentMillis());

// The text that the query digest covers (exposed so the service's rule can be checked).
QString substituteForQuerySignature(const QString &text, const QString &table);

}  // namespace mirrow::app
