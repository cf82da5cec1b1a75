/*
 * Parses a reply with a small state machine over one buffer. feed appends the new bytes and runs
 * step until it returns false, which means that more bytes are needed, the reply is complete or it
 * has failed. A step removes what it has used, so a reply may be split between reads at any byte.
 * When the connection ends, finish decides whether what has arrived is a whole reply. Done and
 * Failed are final: bytes fed after them are dropped.
 */
#include "http_reply_reader.h"

namespace mirrow::app {

// The first match wins when a header is repeated. A missing header and one with an empty value
// both come back empty.
QByteArray HttpReplyReader::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Returns false so that a parsing method can end with it and stop the loop in feed at once.
bool HttpReplyReader::fail(const QString &error)
{
    m_state = State::Failed;
    m_error = error;
    return false;
}

bool HttpReplyReader::takeLine(QByteArray &line)
{
    // A line without its CRLF stays in the buffer untouched, and the next feed completes it.
    const qsizetype end = m_buffer.indexOf("\r\n");
    if (end < 0)
        return false;
    line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    return true;
}

bool HttpReplyReader::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.split(' ');
    // The reason phrase may be missing: "HTTP/1.1 204" splits into two parts and is accepted.
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
        return fail(QStringLiteral("malformed status line"));
    bool ok = false;
    m_status = parts[1].toInt(&ok);
    if (!ok || m_status < 100 || m_status > 599)
        return fail(QStringLiteral("malformed status line"));
    m_state = State::Headers;
    return true;
}

bool HttpReplyReader::readHeaderLine(const QByteArray &line)
{
    if (line.isEmpty())
        return startBody();
    const qsizetype colon = line.indexOf(':');
    // A colon at position 0 would give an empty name. The cut is at the first colon, so "Location:
    // a:80" becomes "Location" and "a:80".
    if (colon <= 0)
        return fail(QStringLiteral("malformed header"));
    m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpReplyReader::startBody()
{
    const QByteArray coding = header("Transfer-Encoding").toLower();
    const QByteArray length = header("Content-Length");
    // Tested before Content-Length, so chunked framing wins when a reply carries both.
    if (coding.contains("chunked")) {
        m_chunked = true;
        m_state = State::ChunkSize;
        return true;
    }
    if (!length.isEmpty()) {
        bool ok = false;
        m_remaining = length.toLongLong(&ok);
        if (!ok || m_remaining < 0)
            return fail(QStringLiteral("malformed Content-Length"));
        // Refuses a declared length over the cap before any of the body is stored.
        if (m_remaining > kMaxBodyBytes)
            return fail(QStringLiteral("reply too large"));
        // An empty body ends here, because the Body state would wait for bytes that need not come.
        m_state = m_remaining == 0 ? State::Done : State::Body;
        return true;
    }
    m_untilClose = true;
    m_state = State::Body;
    return true;
}

bool HttpReplyReader::step()
{
    QByteArray line;
    switch (m_state) {
    case State::StatusLine:
    case State::Headers:
        if (!takeLine(line)) {
            // The unfinished line counts as well, so a peer that sends no CRLF cannot grow the
            // buffer without limit.
            if (m_headerBytes + m_buffer.size() > kMaxHeaderBytes)
                return fail(QStringLiteral("reply headers too large"));
            return false;
        }
        m_headerBytes += line.size() + 2;
        if (m_headerBytes > kMaxHeaderBytes)
            return fail(QStringLiteral("reply headers too large"));
        return m_state == State::StatusLine ? readStatusLine(line) : readHeaderLine(line);
    case State::Body: {
        if (m_buffer.isEmpty())
            return false;
        // With 10 bytes remaining and 14 buffered, 10 are taken and the other 4 are left unread.
        const qsizetype take = m_untilClose ? m_buffer.size() : std::min(m_remaining, m_buffer.size());
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        if (m_body.size() > kMaxBodyBytes)
            return fail(QStringLiteral("reply too large"));
        if (!m_untilClose) {
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = State::Done;
        }
        return m_state == State::Done ? false : !m_buffer.isEmpty();
    }
    case State::ChunkSize: {
        if (!takeLine(line))
            return m_buffer.size() > 64 ? fail(QStringLiteral("malformed chunk")) : false;
        bool ok = false;
        const QByteArray size = line.split(';').first().trimmed();
        // The size is hexadecimal and anything after a semicolon is dropped: "1a;x=y" gives 26.
        m_remaining = size.toLongLong(&ok, 16);
        if (!ok || m_remaining < 0)
            return fail(QStringLiteral("malformed chunk"));
        if (m_body.size() + m_remaining > kMaxBodyBytes)
            return fail(QStringLiteral("reply too large"));
        m_state = m_remaining == 0 ? State::Trailers : State::ChunkData;
        return true;
    }
    case State::ChunkData: {
        if (m_buffer.isEmpty())
            return false;
        const qsizetype take = std::min(m_remaining, m_buffer.size());
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_state = State::ChunkEnd;
        return true;
    }
    case State::ChunkEnd:
        // The CRLF after a chunk's data may itself be split, so both bytes are awaited before they
        // are checked.
        if (m_buffer.size() < 2)
            return false;
        if (!m_buffer.startsWith("\r\n"))
            return fail(QStringLiteral("malformed chunk"));
        m_buffer.remove(0, 2);
        m_state = State::ChunkSize;
        return true;
    case State::Trailers:
        if (!takeLine(line))
            return m_buffer.size() > kMaxHeaderBytes ? fail(QStringLiteral("reply headers too large")) : false;
        // Trailer lines are read and dropped; the empty line ends the reply.
        if (line.isEmpty())
            m_state = State::Done;
        return m_state != State::Done;
    case State::Done:
    case State::Failed:
        return false;
    }
    return false;
}

bool HttpReplyReader::feed(const QByteArray &bytes)
{
    if (m_state == State::Done || m_state == State::Failed)
        return m_state == State::Done;
    m_buffer += bytes;
    while (step()) {
    }
    return m_state != State::Failed;
}

void HttpReplyReader::finish()
{
    // Without a declared length, the close is what marks the body's end. In any other unfinished
    // state it means a truncated reply.
    if (m_state == State::Body && m_untilClose)
        m_state = State::Done;
    else if (m_state != State::Done && m_state != State::Failed)
        fail(QStringLiteral("connection closed before the reply was complete"));
}

}  // namespace mirrow::app
