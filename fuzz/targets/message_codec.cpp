// The standard message codec over bytes from the other side of a channel: messages, method calls and
// results. Whatever decodes must encode again and decode to the same bytes (the comparison is on bytes, so
// a NaN compares equal to itself).
#include "fuzz_check.h"
#include "method_call.h"
#include "standard_message_codec.h"

using namespace mirrow;
using engine::CodecError;
using engine::StandardMessageCodec;
using engine::StandardMethodCodec;

namespace {

// The input need not equal its re-encoding; what must hold still is the encoder's own output after
// one more decode and encode.
void checkMessage(const QByteArray &bytes)
{
    QVariant value;
    try {
        value = StandardMessageCodec::decode(bytes);
    } catch (const CodecError &) {
        // Refusing malformed bytes with CodecError is a correct outcome. Another exception type is
        // not caught here and ends the run.
        return;
    }
    const QByteArray encoded = StandardMessageCodec::encode(value);
    // Outside the try on purpose: a CodecError for bytes the encoder itself wrote escapes and
    // fails the run.
    const QByteArray again = StandardMessageCodec::encode(StandardMessageCodec::decode(encoded));
    FUZZ_CHECK(again == encoded, "a decoded message re-encodes to the same bytes");
}

void checkCall(const QByteArray &bytes)
{
    engine::MethodCall call;
    try {
        call = StandardMethodCodec::decodeCall(bytes);
    } catch (const CodecError &) {
        return;
    }
    const QByteArray encoded = StandardMethodCodec::encodeCall(call);
    const engine::MethodCall back = StandardMethodCodec::decodeCall(encoded);
    // The method is compared by itself so that a mismatch is named; the arguments are covered by
    // the byte comparison below.
    FUZZ_CHECK(back.method == call.method, "a decoded call keeps its method");
    FUZZ_CHECK(StandardMethodCodec::encodeCall(back) == encoded, "a decoded call re-encodes to the same bytes");
}

void checkResult(const QByteArray &bytes)
{
    engine::MethodResult result;
    try {
        result = StandardMethodCodec::decodeResult(bytes);
    } catch (const CodecError &) {
        return;
    }
    const QByteArray encoded = StandardMethodCodec::encodeResult(result);
    const engine::MethodResult back = StandardMethodCodec::decodeResult(encoded);
    FUZZ_CHECK(back.kind == result.kind, "a decoded result keeps its kind");
    // Whatever else the result carries is compared only through its bytes.
    FUZZ_CHECK(back.errorCode == result.errorCode && back.errorMessage == result.errorMessage,
               "a decoded error keeps its code and message");
    FUZZ_CHECK(StandardMethodCodec::encodeResult(back) == encoded, "a decoded result re-encodes to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputSteer steer(data, size);
    const uint8_t kind = steer.takeByte();
    const QByteArray bytes = steer.rest();
    // The first byte picks the check and the rest is its input: a first byte of 7 gives 7 % 3 = 1,
    // a method call. Reordering the cases or adding one sends existing corpus files to a different
    // check.
    switch (kind % 3) {
    case 0:
        checkMessage(bytes);
        break;
    case 1:
        checkCall(bytes);
        break;
    default:
        checkResult(bytes);
        break;
    }
    return 0;
}
