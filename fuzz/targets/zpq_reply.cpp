// The custom transport's reply as the server sends it: scrambled bytes, descrambled, then read as strict
// UTF-8 JSON. A reply that decodes is an object that survives writing and reading again; the scrambling
// undoes exactly; the request scrambling is its own inverse.
#include <QJsonDocument>

#include "api/zpq/zpq_message.h"
#include "fuzz_check.h"

using namespace mirrow;

namespace {

// The server's side of the chained scrambling: c[0] = p[0], c[i] = p[i] XOR k XOR p[i-1].
QByteArray scrambleReply(const QByteArray &plain)
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    const auto key = static_cast<unsigned char>(plain.size() & 0xFF);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto p = static_cast<unsigned char>(plain[i]);
        out[i] = i == 0 ? char(p) : char(p ^ key ^ static_cast<unsigned char>(plain[i - 1]));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray scrambled = fuzz::bytesOf(data, size);
    const QByteArray plain = app::descrambleReply(scrambled);
    FUZZ_CHECK(plain.size() == scrambled.size(), "descrambling keeps the length");
    FUZZ_CHECK(scrambleReply(plain) == scrambled, "descrambling is undone by the server's scrambling");
    FUZZ_CHECK(app::scrambleRequest(app::scrambleRequest(scrambled)) == scrambled, "request scrambling is an involution");

    for (const QByteArray &candidate : {plain, scrambled}) {
        const app::ZPQReply reply = app::replyFromBytes(candidate);
        if (reply.isError()) {
            const QString code = reply.error.value(QLatin1String("code")).toString();
            FUZZ_CHECK(code == QLatin1String("6006") || code == QLatin1String("6007"), "a failed decode is 6006 or 6007");
            continue;
        }
        const QByteArray written = QJsonDocument(*reply.data).toJson(QJsonDocument::Compact);
        const app::ZPQReply again = app::replyFromBytes(written);
        FUZZ_CHECK(!again.isError() && *again.data == *reply.data, "a decoded reply reads back the same");
    }
    return 0;
}
