#pragma once

#include <QByteArray>
#include <QStringView>
#include <QVariant>
#include <stdexcept>

#include "field_map.h"

namespace mirrow::app {

// A request field whose value has no JSON form (a NaN, an object of an unknown kind).
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON exactly as the service re-creates it to check a signature: no whitespace; in texts only the
// quotation mark, the reverse solidus and control characters are escaped (\b \t \n \f \r, else \u00xx);
// "/" and non-ASCII characters are written as UTF-8; integers in decimal. Maps keep their own order
// (a FieldMap its insertion order, a QVariantMap or QJsonObject its sorted one).
QByteArray compactJson(const QVariant &value);
QByteArray compactJson(const FieldMap &map);
// The same with the top-level keys ordered by their UTF-16 code units; nested maps keep their order.
QByteArray compactJsonSortedKeys(const FieldMap &map);

void appendCompactJson(QByteArray &out, const QVariant &value);
void appendJsonString(QByteArray &out, QStringView text);

}  // namespace mirrow::app
