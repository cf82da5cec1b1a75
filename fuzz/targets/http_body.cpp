// An HTTP reply body as the server sends it, in pieces, under the request's size limit, then read as text
// in the charset its Content-Type names and parsed. The collector never holds more than the limit and keeps
// exactly what arrived; the worker's parse of a long body agrees with the parse of the same text.
#include <iterator>

#include "api/reply_body.h"
#include "api/reply_body_collector.h"
#include "fuzz_check.h"

using namespace mirrow;

namespace {

const char *const kContentTypes[] = {
    "application/json; charset=utf-8", "application/json", "text/html; charset=\"ISO-8859-1\"",
    "text/plain; charset=utf-16",      "text/plain; charset=nonsense", "application/json;charset=UTF8",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputSteer steer(data, size);
    const uint8_t shape = steer.takeByte();
    const qint64 limit = 64 * steer.takeByte();
    const qsizetype piece = 1 + steer.takeByte();
    const QByteArray body = steer.rest();

    app::ReplyBodyCollector collector(limit);
    for (qsizetype at = 0; at < body.size(); at += piece)
        collector.append(body.mid(at, piece));
    FUZZ_CHECK(collector.received() <= limit, "the collector never takes more than the limit");
    FUZZ_CHECK(collector.overflowed() == (body.size() > limit), "a body is too large exactly when it passes the limit");
    QByteArray joined;
    for (const QByteArray &chunk : collector.takeChunks())
        joined.append(chunk);
    FUZZ_CHECK(collector.overflowed() ? joined.isEmpty() : joined == body, "the collector keeps exactly what arrived");

    const QByteArray contentType = kContentTypes[shape % std::size(kContentTypes)];
    const QByteArray charset = app::charsetOfContentType(contentType);
    const std::optional<QJsonObject> parsed = app::parseLongReplyBody(body, charset);
    const std::optional<QJsonObject> direct = app::parseReplyBody(app::decodeBodyText(body, charset));
    FUZZ_CHECK(parsed == direct, "the long-body parse agrees with the parse of the text");
    FUZZ_CHECK(parsed.has_value() == !body.isEmpty() || app::decodeBodyText(body, charset).isEmpty(),
               "only an empty text has no map");
    return 0;
}
