#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <utility>

namespace mirrow::app {

// Where a streamed reply body goes piece by piece (a download written to disk); false ends the exchange as
// a failure. Runs on the network thread.
using BodySink = std::function<bool(const QByteArray &piece)>;

// Takes a reply body as it arrives, under a byte limit: the pieces are kept (or handed to a sink) until the
// body would pass the limit, and from then on nothing more is taken and the body counts as too large. A
// server that sends without end therefore costs at most the limit, never all it sends.
class ReplyBodyCollector {
public:
    explicit ReplyBodyCollector(qint64 limitBytes, BodySink sink = {});

    // Takes one piece; false once the body is past its limit or the sink refused a piece.
    bool append(QByteArray piece);
    // False when a declared length already passes the limit (the body need not be read at all).
    bool acceptsDeclaredLength(qint64 declaredBytes);

    // From now on the pieces are kept here even with a sink; before the first piece.
    void keepInMemory() { m_sink = nullptr; }

    bool overflowed() const { return m_overflowed; }
    bool sinkFailed() const { return m_sinkFailed; }
    bool failed() const { return m_overflowed || m_sinkFailed; }
    qint64 limit() const { return m_limit; }
    qint64 received() const { return m_received; }
    QList<QByteArray> takeChunks() { return std::exchange(m_chunks, {}); }

private:
    qint64 m_limit;
    BodySink m_sink;
    QList<QByteArray> m_chunks;
    qint64 m_received = 0;
    bool m_overflowed = false;
    bool m_sinkFailed = false;
};

}  // namespace mirrow::app
