// The privileged helper's connection reads length-prefixed JSON frames from a socket. However the bytes
// arrive (split anywhere), the reader yields only payloads within its cap, fails for good on a frame past
// it, and every payload that decodes as a request or a reply encodes and decodes to the same message.
#include "fuzz_check.h"
#include "platform/xpc_frame.h"

using namespace mirrow::host;

namespace {

// Small, so the fuzzer reaches the cap with short inputs.
constexpr qsizetype kCap = 4096;

void checkPayload(const QByteArray &payload)
{
    FUZZ_CHECK(payload.size() <= kCap, "a payload stays within the cap");
    if (const auto request = xpc::decodeRequest(payload)) {
        const auto again = xpc::decodeRequest(xpc::encodeRequest(*request).mid(xpc::kFrameHeaderBytes));
        FUZZ_CHECK(again && again->id == request->id && again->method == request->method && again->args == request->args,
                   "a decoded request round-trips");
    }
    if (const auto reply = xpc::decodeReply(payload)) {
        const auto again = xpc::decodeReply(xpc::encodeReply(*reply).mid(xpc::kFrameHeaderBytes));
        FUZZ_CHECK(again && again->id == reply->id && again->reply == reply->reply, "a decoded reply round-trips");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mirrow::fuzz::InputSteer steer(data, size);
    const qsizetype piece = 1 + steer.takeByte();
    const QByteArray stream = steer.rest();
    xpc::FrameReader reader(kCap);
    QList<QByteArray> payloads;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        while (auto payload = reader.next())
            payloads.append(*payload);
    }
    const bool failed = reader.failed();
    if (failed)
        FUZZ_CHECK(!reader.next(), "a failed reader yields nothing more");
    for (const QByteArray &payload : payloads)
        checkPayload(payload);

    // The same bytes in one piece give the same payloads.
    xpc::FrameReader whole(kCap);
    whole.append(stream);
    QList<QByteArray> once;
    while (auto payload = whole.next())
        once.append(*payload);
    FUZZ_CHECK(once == payloads && whole.failed() == failed, "how the bytes are split does not matter");
    // A payload framed again reads back as itself.
    for (const QByteArray &payload : payloads) {
        xpc::FrameReader again(kCap);
        again.append(xpc::encodeFrame(payload));
        FUZZ_CHECK(again.next() == payload, "a payload framed again reads back");
    }
    return 0;
}
