/*
 * Turns method calls and their replies into bytes and back, leaving the values themselves to the
 * message codec. Decoding passes one offset through successive reads, each moving it past the
 * value it read. The offset must end exactly at the size of the message, or the bytes are rejected
 * with a CodecError. Callers therefore have to expect that exception.
 */
#include "method_call.h"

#include "standard_message_codec.h"

namespace mirrow::engine {

QByteArray StandardMethodCodec::encodeCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeCall(const QByteArray &bytes)
{
    qsizetype offset = 0;
    QVariant method = StandardMessageCodec::readValue(bytes, offset);
    if (method.typeId() != QMetaType::QString)
        throw CodecError("method call without a method name");
    QVariant arguments = StandardMessageCodec::readValue(bytes, offset);
    // Catches a message that holds more than the two values, which would otherwise be accepted
    // with its tail ignored.
    if (offset != bytes.size())
        throw CodecError("trailing bytes after the method call");
    return {method.toString(), arguments};
}

QByteArray StandardMethodCodec::encodeResult(const MethodResult &result)
{
    QByteArray out;
    switch (result.kind) {
    // Writes nothing at all. A success without a value still carries its leading 0 byte, so the
    // two cannot be confused.
    case MethodResult::Kind::NotImplemented:
        break;
    case MethodResult::Kind::Success:
        out.append(char(0));
        StandardMessageCodec::writeValue(out, result.value);
        break;
    case MethodResult::Kind::Error:
        out.append(char(1));
        StandardMessageCodec::writeValue(out, result.errorCode);
        // A null message goes out as an empty variant and not as a string, which keeps "no
        // message" apart from an empty text on the wire.
        StandardMessageCodec::writeValue(out,
                                         result.errorMessage.isNull() ? QVariant() : QVariant(result.errorMessage));
        StandardMessageCodec::writeValue(out, result.errorDetails);
        break;
    }
    return out;
}

MethodResult StandardMethodCodec::decodeResult(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    // Byte 0 is the envelope kind, so values start at 1.
    qsizetype offset = 1;
    MethodResult result;
    if (bytes[0] == char(0)) {
        result = MethodResult::success(StandardMessageCodec::readValue(bytes, offset));
    } else if (bytes[0] == char(1)) {
        QVariant code = StandardMessageCodec::readValue(bytes, offset);
        QVariant message = StandardMessageCodec::readValue(bytes, offset);
        QVariant details = StandardMessageCodec::readValue(bytes, offset);
        // Only the code must be a string; the message goes through toString, which gives an empty
        // string for a variant that holds nothing.
        if (code.typeId() != QMetaType::QString)
            throw CodecError("error reply without a code");
        result = MethodResult::error(code.toString(), message.toString(), details);
    } else {
        throw CodecError("unknown reply envelope");
    }
    if (offset != bytes.size())
        throw CodecError("trailing bytes after the reply");
    return result;
}

}  // namespace mirrow::engine
