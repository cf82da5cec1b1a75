#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace mirrow::app {

// Reads one HTTP/1.x reply as its bytes arrive: the status line, the headers, then a body framed by
// Content-Length, by chunked transfer coding, or by the end of the connection. Anything after the body
// (a pipelined second reply) is ignored. Headers and body have size caps; a reply past them is an error.
class HttpReplyReader {
public:
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 256 * 1024;

    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    // Takes the next bytes; returns false once the reply is malformed or too large.
    bool feed(const QByteArray &bytes);
    // The peer closed the connection: a body that runs to the end is complete now.
    void finish();

    bool done() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    const QString &error() const { return m_error; }
    int status() const { return m_status; }
    QByteArray header(const QByteArray &name) const;
    const QByteArray &body() const { return m_body; }

private:
    bool fail(const QString &error);
    bool takeLine(QByteArray &line);
    bool readStatusLine(const QByteArray &line);
    bool readHeaderLine(const QByteArray &line);
    bool startBody();
    bool step();

    State m_state = State::StatusLine;
    QByteArray m_buffer;
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_chunked = false;
    bool m_untilClose = false;
    qsizetype m_remaining = 0;
    QByteArray m_body;
    QString m_error;
};

}  // namespace mirrow::app
