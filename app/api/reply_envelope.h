#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace mirrow::app {

// What the service's HTTP reply was, kept with a failure for callers that look deeper.
struct HttpReplyInfo {
    int status = 0;
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// What every request resolves to: a success {"data": payload, …} or a failure {"error": {…}, …}.
// A failure also carries the HTTP reply it came with (`rawResponse`) and, for a failed exchange, the
// failure itself (`raw`; the error map holds its text under "raw").
class ReplyEnvelope {
public:
    ReplyEnvelope() = default;

    static ReplyEnvelope success(QJsonObject map);
    static ReplyEnvelope failure(QJsonObject map, std::optional<HttpReplyInfo> rawResponse = std::nullopt,
                                 std::exception_ptr raw = nullptr);

    bool isError() const { return m_map.contains(QLatin1String("error")); }
    QJsonValue data() const { return m_map.value(QLatin1String("data")); }
    QJsonObject error() const { return m_map.value(QLatin1String("error")).toObject(); }
    // The error code as text: "error_code" of a failed exchange, else the map's "code".
    QString errorCode() const;
    const QJsonObject &map() const { return m_map; }
    const std::optional<HttpReplyInfo> &rawResponse() const { return m_rawResponse; }
    std::exception_ptr raw() const { return m_raw; }

    // For a reply of megabytes: the last envelope holding its map gives the map's memory back on a worker,
    // since freeing a tree of a few hundred thousand values holds the UI thread for several frames.
    void releaseOnWorkerWhenDone();

private:
    // Declared before the map so that it goes after it: the map's own reference is dropped first and the
    // held copy is the last one.
    std::shared_ptr<const QJsonObject> m_workerRelease;
    QJsonObject m_map;
    std::optional<HttpReplyInfo> m_rawResponse;
    std::exception_ptr m_raw;
};

}  // namespace mirrow::app
