// The packet-tunnel extension's socket: length-prefixed JSON frames. However the bytes arrive, the reader
// yields the same objects, a failed stream stays failed, and each object framed again reads back as itself.
#include <QJsonObject>

#include "fuzz_check.h"
#include "platform/tunnel_provider_wire.h"

using namespace mirrow::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mirrow::fuzz::InputSteer steer(data, size);
    const qsizetype piece = 1 + steer.takeByte();
    const QByteArray stream = steer.rest();
    tunnelwire::FrameReader reader;
    QList<QJsonObject> objects;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        while (auto object = reader.next())
            objects.append(*object);
    }
    if (reader.failed())
        FUZZ_CHECK(!reader.next(), "a failed reader yields nothing more");

    tunnelwire::FrameReader whole;
    whole.append(stream);
    QList<QJsonObject> once;
    while (auto object = whole.next())
        once.append(*object);
    FUZZ_CHECK(once == objects && whole.failed() == reader.failed(), "how the bytes are split does not matter");
    for (const QJsonObject &object : objects) {
        tunnelwire::FrameReader again;
        again.append(tunnelwire::encodeFrame(object));
        FUZZ_CHECK(again.next() == object, "an object framed again reads back");
    }
    return 0;
}
