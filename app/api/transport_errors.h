#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace mirrow::app {

// A failure of the HTTP client below the HTTP level: refused or reset connection, failed host lookup,
// closed connection, any socket failure. Its text carries the URL the way the client reports it.
class HttpClientError : public std::runtime_error {
public:
    HttpClientError(const QString &description, const QString &url);
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

// The request's own limit passed before the exchange completed.
class RequestTimeoutError : public std::runtime_error {
public:
    explicit RequestTimeoutError(std::chrono::milliseconds limit);
};

// The reply's body passed the most the request accepts (a server sending without end, or far too much).
class ReplyTooLargeError : public std::runtime_error {
public:
    explicit ReplyTooLargeError(qint64 limitBytes);
};

// A streamed body could not be stored where the request sends it (the disk is full, say).
class BodySinkError : public std::runtime_error {
public:
    BodySinkError() : std::runtime_error("FileSystemException: the reply body could not be stored") {}
};

// The TLS handshake failed: a certificate that did not validate, or another TLS error.
class TlsError : public std::runtime_error {
public:
    explicit TlsError(const QString &description);
};

// The base URL a request was built for is not one the registry knows (nor the administrator's own host),
// so its fields, with the user's secrets, are not sent there.
class HostChangedError : public std::runtime_error {
public:
    HostChangedError() : std::runtime_error("Host changed") {}
};

// The URL has no host to send to.
class NoHostError : public std::invalid_argument {
public:
    explicit NoHostError(const QString &url);
};

// The URL text cannot be parsed at all.
class MalformedUrlError : public std::invalid_argument {
public:
    explicit MalformedUrlError(const QString &description);
};

// How a failure is classified for its code and for the analytics record.
struct FailureFacts {
    enum class Kind { HttpClient, RequestTimeout, Tls, ReplyTooLarge, CustomTransport, Other };
    Kind kind = Kind::Other;
    QString text;      // the failure's text form
    QString typeName;  // the name of its kind
    QString zpqCode;   // the custom transport's code, when it has one
    bool reported = false;  // a failure reported by a transport, not a programming fault
};

FailureFacts describeFailure(std::exception_ptr failure);

// What a failed exchange leaves behind: its code, and the texts for the user, the analytics event and the
// remote-log record. Every text is scrubbed of URL queries and secret values.
struct TransportErrorReport {
    FailureFacts facts;
    QString code;      // "7400", "7408", "9408", "9413", "9502", "6000"–"6009" or "9500"
    QString hostText;  // scheme, "://", host and port suffix of the URL
    QString urlText;   // the URL's path, and "?cmd=" with the legacy dispatch command when it has one
    QString reason;    // the analytics reason: URL, host and the kind's prefix taken out
    QString type;      // the name of the failure's kind (with the cut prefix when that names another kind)
    QString safeText;  // the failure's text, scrubbed: for the user message, the error map and the remote log
};

TransportErrorReport describeTransportError(std::exception_ptr failure, const QUrl &url);

// True for a failure to reach the host at all: an HTTP client failure (the "7400"/"7408" class) or a
// custom-transport failure to connect, write or read ("6001", "6002", "6003").
bool isConnectionError(std::exception_ptr failure);

}  // namespace mirrow::app
