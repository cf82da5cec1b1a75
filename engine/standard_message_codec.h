#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace mirrow::engine {

// Raised for bytes that do not decode: unknown type tags, truncated values, sizes past the end.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The engine's standard message codec. Supported values: null (an invalid QVariant), bool, int (32-bit),
// qlonglong (64-bit), double, QString, QByteArray, QVariantList (also QStringList, decoded as a list) and
// QVariantMap. Each decodes back to the same kind it was written from.
class StandardMessageCodec {
public:
    static QByteArray encode(const QVariant &value);
    static QVariant decode(const QByteArray &bytes);

    // Appends one value to a buffer, and reads one value at `offset`, advancing it.
    static void writeValue(QByteArray &out, const QVariant &value);
    static QVariant readValue(const QByteArray &in, qsizetype &offset);
};

}  // namespace mirrow::engine
