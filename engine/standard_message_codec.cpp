/*
 * Turns QVariant trees into tagged bytes and back. A value starts with a one-byte tag; strings,
 * byte arrays, lists and maps follow it with a size, and containers recurse through writeAny or
 * readAny with the depth raised by one. The reading helpers share one offset, which moves forward
 * only after the bytes are known to be there. Truncated input, unknown tags and unsupported kinds
 * raise CodecError.
 */
#include "standard_message_codec.h"

#include <QtEndian>
#include <cstring>

namespace mirrow::engine {
namespace {

// These numbers are part of the encoded bytes, so writer and reader must agree on them.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Nesting past this depth is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 64;

// Sizes below 254 take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows.
// So 253 is the single byte 253, while 300 becomes 254, 44, 1.
void writeSize(QByteArray &out, quint32 size)
{
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xFFFF) {
        out.append(char(254));
        quint16 le = qToLittleEndian(quint16(size));
        out.append(reinterpret_cast<const char *>(&le), 2);
    } else {
        out.append(char(255));
        quint32 le = qToLittleEndian(size);
        out.append(reinterpret_cast<const char *>(&le), 4);
    }
}

template <typename T>
void writeLittle(QByteArray &out, T value)
{
    T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof(T));
}

// Pads relative to the start of the whole buffer, not of the value. A lone double has its tag at
// offset 0, zeros at 1 to 7 and its bits at 8 to 15.
void align(QByteArray &out, int alignment)
{
    while (out.size() % alignment != 0)
        out.append(char(0));
}

// Must run before raw access to the input. Comparing the count with the remaining bytes, instead
// of adding it to the offset, avoids overflow for huge counts.
void need(const QByteArray &in, qsizetype offset, qsizetype count)
{
    if (count < 0 || offset < 0 || offset > in.size() || in.size() - offset < count)
        throw CodecError("message ends in the middle of a value");
}

quint8 readByte(const QByteArray &in, qsizetype &offset)
{
    need(in, offset, 1);
    return quint8(in[offset++]);
}

template <typename T>
T readLittle(const QByteArray &in, qsizetype &offset)
{
    need(in, offset, sizeof(T));
    T value;
    // The offset may be unaligned for T, so the bytes are copied instead of read through a cast
    // pointer.
    std::memcpy(&value, in.constData() + offset, sizeof(T));
    offset += sizeof(T);
    return qFromLittleEndian(value);
}

quint32 readSize(const QByteArray &in, qsizetype &offset)
{
    quint8 first = readByte(in, offset);
    if (first < 254)
        return first;
    if (first == 254)
        return readLittle<quint16>(in, offset);
    return readLittle<quint32>(in, offset);
}

void writeAny(QByteArray &out, const QVariant &value, int depth);

void writeList(QByteArray &out, const QVariantList &list, int depth)
{
    out.append(char(kList));
    writeSize(out, quint32(list.size()));
    for (const QVariant &item : list)
        writeAny(out, item, depth + 1);
}

// The outermost value has depth 0, so a value at depth 64 is still written and one at depth 65
// throws. Bytes already appended to the buffer stay there when that happens.
void writeAny(QByteArray &out, const QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        throw CodecError("value nests too deeply");
    if (!value.isValid() || value.isNull()) {
        // A null QString or QByteArray is still a value of its kind; only an invalid variant is null.
        if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
            out.append(char(kNull));
            return;
        }
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        out.append(char(kInt32));
        writeLittle<qint32>(out, value.toInt());
        return;
    // UInt needs the 64-bit form because 4294967295 does not fit a qint32.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        out.append(char(kInt64));
        writeLittle<qint64>(out, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        out.append(char(kFloat64));
        align(out, 8);
        double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        writeLittle<quint64>(out, bits);
        return;
    }
    case QMetaType::QString: {
        QByteArray utf8 = value.toString().toUtf8();
        out.append(char(kString));
        writeSize(out, quint32(utf8.size()));
        out.append(utf8);
        return;
    }
    case QMetaType::QByteArray: {
        QByteArray bytes = value.toByteArray();
        out.append(char(kBytes));
        writeSize(out, quint32(bytes.size()));
        out.append(bytes);
        return;
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(s);
        // The depth stays the same because the converted list stands in for this value and adds no
        // nesting level.
        writeList(out, list, depth);
        return;
    }
    case QMetaType::QVariantList:
        writeList(out, value.toList(), depth);
        return;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(char(kMap));
        writeSize(out, quint32(map.size()));
        // QVariantMap iterates in key order, so entries go out sorted whatever their insertion
        // order.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeAny(out, it.key(), depth + 1);
            writeAny(out, it.value(), depth + 1);
        }
        return;
    }
    default:
        throw CodecError(QStringLiteral("unsupported value kind %1").arg(value.metaType().name()).toStdString());
    }
}

QVariant readAny(const QByteArray &in, qsizetype &offset, int depth)
{
    if (depth > kMaxDepth)
        throw CodecError("value nests too deeply");
    const quint8 tag = readByte(in, offset);
    switch (tag) {
    case kNull:
        return {};
    case kTrue:
        return true;
    case kFalse:
        return false;
    case kInt32:
        return int(readLittle<qint32>(in, offset));
    case kInt64:
        return qlonglong(readLittle<qint64>(in, offset));
    case kFloat64: {
        // Skips the writer's padding without checking its content. The test uses the offset in the
        // whole buffer, so a value must be read at the same position modulo 8 at which it was
        // written.
        while (offset % 8 != 0)
            readByte(in, offset);
        quint64 bits = readLittle<quint64>(in, offset);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case kString: {
        quint32 size = readSize(in, offset);
        need(in, offset, size);
        QString s = QString::fromUtf8(in.constData() + offset, size);
        offset += size;
        return s;
    }
    case kBytes: {
        quint32 size = readSize(in, offset);
        need(in, offset, size);
        QByteArray b = in.mid(offset, size);
        offset += size;
        return b;
    }
    case kList: {
        quint32 count = readSize(in, offset);
        // Every element takes at least one byte, so a count past the remaining bytes is a lie.
        need(in, offset, count);
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readAny(in, offset, depth + 1));
        return list;
    }
    case kMap: {
        quint32 count = readSize(in, offset);
        // An entry takes at least two bytes, one for the key's tag and one for the value's, so a
        // count of 3 needs 6 bytes left.
        need(in, offset, qsizetype(count) * 2);
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            QVariant key = readAny(in, offset, depth + 1);
            if (key.typeId() != QMetaType::QString)
                throw CodecError("map key is not a string");
            // A repeated key overwrites the earlier entry, so the last one wins.
            map.insert(key.toString(), readAny(in, offset, depth + 1));
        }
        return map;
    }
    default:
        throw CodecError(QStringLiteral("unknown type tag %1").arg(tag).toStdString());
    }
}

}  // namespace

void StandardMessageCodec::writeValue(QByteArray &out, const QVariant &value) { writeAny(out, value, 0); }

// Leaves the offset just past the value, so successive calls can read values stored back to back.
QVariant StandardMessageCodec::readValue(const QByteArray &in, qsizetype &offset) { return readAny(in, offset, 0); }

QByteArray StandardMessageCodec::encode(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant StandardMessageCodec::decode(const QByteArray &bytes)
{
    qsizetype offset = 0;
    QVariant value = readValue(bytes, offset);
    // Leftover bytes mean the input was not exactly one value; empty input has already thrown at
    // the tag.
    if (offset != bytes.size())
        throw CodecError("trailing bytes after the value");
    return value;
}

}  // namespace mirrow::engine
