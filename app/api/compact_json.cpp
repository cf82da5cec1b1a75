/*
 * Writes variants, JSON values and field maps as JSON text without spaces, appending to one byte
 * array. Two recursive writers share the string and number helpers: one walks QVariant, the other
 * QJsonValue, and the first hands over to the second when a variant holds a JSON type. Unsupported
 * types and non-finite numbers throw, which can leave a partial text in the caller's array; the
 * functions that return a new array discard it.
 */
#include "compact_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace mirrow::app {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF],
                            kHexDigits[(unit >> 4) & 0xF], kHexDigits[unit & 0xF]};
    out.append(escape, 6);
}

// The lead byte carries the length and the top bits, each following byte six more bits. U+00E9
// takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29, giving C3 A9. Callers must not pass a
// surrogate, which would come out as invalid UTF-8.
void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xC0 | (codePoint >> 6)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xE0 | (codePoint >> 12)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(char(0xF0 | (codePoint >> 18)));
        out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    }
}

void appendInteger(QByteArray &out, qint64 value)
{
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room and its error code is not checked.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendUnsigned(QByteArray &out, quint64 value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// Infinity and NaN are refused before anything is written, since to_chars would spell them as
// words that JSON does not know.
void appendDouble(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        throw JsonWriteError("a number that is not finite has no JSON form");
    // to_chars without a precision gives the shortest text that reads back as the same double, at
    // most 24 characters. It picks the exponent form when that is shorter: 100000.0 becomes
    // "1e+05", which already counts as real and gets no ".0" below.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
    // A real number stays recognisably real ("3.0", not "3"), as the service's own writer does.
    if (std::none_of(buffer, result.ptr, [](char c) { return c == '.' || c == 'e' || c == 'E'; }))
        out.append(".0");
}

// Declared ahead because objects and arrays call it for their members while it calls them for
// nested containers.
void appendJsonValue(QByteArray &out, const QJsonValue &value);

void appendJsonObject(QByteArray &out, const QJsonObject &object)
{
    out.append('{');
    bool first = true;
    // QJsonObject keeps its keys sorted, so the order in which they were inserted does not show in
    // the text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, it.key());
        out.append(':');
        appendJsonValue(out, it.value());
    }
    out.append('}');
}

void appendJsonArray(QByteArray &out, const QJsonArray &array)
{
    out.append('[');
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonValue(out, array.at(i));
    }
    out.append(']');
}

void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        // QJsonValue has a single number type; only its variant tells whether an integer is
        // stored. Going through double would round integers beyond 2^53, such as 9007199254740993
        // to 9007199254740992.
        const QVariant asVariant = value.toVariant();
        if (asVariant.typeId() == QMetaType::LongLong)
            appendInteger(out, asVariant.toLongLong());
        else
            appendDouble(out, value.toDouble());
        break;
    }
    case QJsonValue::String:
        appendJsonString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendJsonArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        appendJsonObject(out, value.toObject());
        break;
    }
}

// Takes pointers to entries, so a caller can reorder them without copying names or values. The
// entries must outlive the call.
template <typename Entries>
void appendEntries(QByteArray &out, const Entries &entries)
{
    out.append('{');
    bool first = true;
    for (const auto *entry : entries) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, entry->first);
        out.append(':');
        appendCompactJson(out, entry->second);
    }
    out.append('}');
}

}  // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    out.append('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // Below 0x80 only quotes, backslashes and control characters need escaping; the rest, 0x7F
        // included, goes out as a single byte.
        if (unit < 0x80) {
            switch (unit) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default:
                if (unit < 0x20)
                    appendUnicodeEscape(out, unit);
                else
                    out.append(char(unit));
            }
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // The pair D83D DE00 becomes U+1F600, written as F0 9F 98 80. The extra step of the
            // index skips the low half, which would otherwise be escaped as a lone surrogate.
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate has no UTF-8 form; its escape keeps the text exact.
            appendUnicodeEscape(out, unit);
        } else {
            appendUtf8(out, unit);
        }
    }
    out.append('"');
}

void appendCompactJson(QByteArray &out, const QVariant &value)
{
    // An invalid variant has no type to switch on and stands for null, also inside lists and maps.
    if (!value.isValid()) {
        out.append("null");
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out.append("null");
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        appendInteger(out, value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        appendUnsigned(out, value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened first, so 0.1f is written with the digits of its double value,
        // 0.10000000149011612, not as 0.1.
        appendDouble(out, value.toDouble());
        return;
    case QMetaType::QString:
        appendJsonString(out, value.toString());
        return;
    case QMetaType::QByteArray:
        // The bytes are taken as UTF-8 text; invalid sequences become replacement characters, so
        // arbitrary binary data does not survive.
        appendJsonString(out, QString::fromUtf8(value.toByteArray()));
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out.append(',');
            appendCompactJson(out, list.at(i));
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append('{');
        bool first = true;
        // QMap iterates in key order, so no sorting is needed here, unlike the hash below.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            appendJsonString(out, it.key());
            out.append(':');
            appendCompactJson(out, it.value());
        }
        out.append('}');
        return;
    }
    case QMetaType::QVariantHash: {
        // A hash has no order of its own; sorted keys keep the text the same on every run.
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        std::sort(keys.begin(), keys.end());
        out.append('{');
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i)
                out.append(',');
            appendJsonString(out, keys[i]);
            out.append(':');
            appendCompactJson(out, hash.value(keys[i]));
        }
        out.append('}');
        return;
    }
    case QMetaType::QJsonValue:
        appendJsonValue(out, value.toJsonValue());
        return;
    case QMetaType::QJsonObject:
        appendJsonObject(out, value.toJsonObject());
        return;
    case QMetaType::QJsonArray:
        appendJsonArray(out, value.toJsonArray());
        return;
    default:
        break;
    }
    // The id of this type is known only at run time, so it cannot be a case label above.
    if (value.typeId() == qMetaTypeId<FieldMap>()) {
        // Reads the map in place instead of copying it out; the type check above is what makes the
        // cast valid, and the pointers collected below last only as long as the variant.
        const FieldMap &map = *static_cast<const FieldMap *>(value.constData());
        std::vector<const FieldMap::Entry *> entries;
        entries.reserve(map.size());
        for (const auto &entry : map)
            entries.push_back(&entry);
        appendEntries(out, entries);
        return;
    }
    // Failing here keeps an unknown type from being sent silently as null or as an empty text.
    throw JsonWriteError(std::string("a value of type ") + (value.typeName() ? value.typeName() : "?") +
                         " has no JSON form");
}

QByteArray compactJson(const QVariant &value)
{
    QByteArray out;
    appendCompactJson(out, value);
    return out;
}

// Keeps the map's own iteration order; use the sorted variant where the text must not depend on
// it.
QByteArray compactJson(const FieldMap &map)
{
    std::vector<const FieldMap::Entry *> entries;
    entries.reserve(map.size());
    for (const auto &entry : map)
        entries.push_back(&entry);
    QByteArray out;
    out.reserve(256);
    appendEntries(out, entries);
    return out;
}

// Sorts the top level only: a FieldMap nested as a value is written in its own order.
QByteArray compactJsonSortedKeys(const FieldMap &map)
{
    std::vector<const FieldMap::Entry *> entries;
    entries.reserve(map.size());
    for (const auto &entry : map)
        entries.push_back(&entry);
    // QString orders by UTF-16 code units, which is the order the service sorts by.
    std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    QByteArray out;
    out.reserve(256);
    appendEntries(out, entries);
    return out;
}

}  // namespace mirrow::app
