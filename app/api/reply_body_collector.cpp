/*
 * Checks each piece against the bytes still left before counting it, then hands it to the sink or
 * keeps it.
 */
#include "reply_body_collector.h"

#include <utility>

namespace mirrow::app {

ReplyBodyCollector::ReplyBodyCollector(qint64 limitBytes, BodySink sink)
    : m_limit(limitBytes < 0 ? 0 : limitBytes), m_sink(std::move(sink))
{
}

bool ReplyBodyCollector::append(QByteArray piece)
{
    if (failed())
        return false;
    if (piece.isEmpty())
        return true;
    // m_received never exceeds m_limit, so the difference cannot overflow as a sum could. With a
    // limit of 10 and 8 received, 2 bytes fit and 3 do not.
    if (piece.size() > m_limit - m_received) {
        m_overflowed = true;
        m_chunks.clear();
        return false;
    }
    m_received += piece.size();
    if (m_sink) {
        if (!m_sink(piece)) {
            m_sinkFailed = true;
            return false;
        }
        return true;
    }
    m_chunks.append(std::move(piece));
    return true;
}

bool ReplyBodyCollector::acceptsDeclaredLength(qint64 declaredBytes)
{
    if (declaredBytes > m_limit) {
        m_overflowed = true;
        m_chunks.clear();
    }
    return !m_overflowed;
}

}  // namespace mirrow::app
