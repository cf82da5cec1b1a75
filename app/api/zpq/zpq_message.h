#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "api/field_map.h"

namespace mirrow::app {

// One request of the custom transport. Its wire text is {"path","domain","data","timestamp"} in this order,
// written with the request pipeline's JSON rules; `timestamp` is taken when the message is written.
struct ZPQMessage {
    QString path;    // the request URL's path, without its query
    QString domain;  // the request URL's host, without scheme and port
    FieldMap data;   // the request fields, signed like a POST body

    QByteArray wireText(qint64 nowMs) const;
};

// Every byte XOR-ed with (n AND 0xFF), n being the number of bytes.
QByteArray scrambleRequest(const QByteArray &plain);
// The reply's chained scrambling undone: p[0] = c[0], p[i] = c[i] XOR k XOR p[i-1], k = n AND 0xFF.
QByteArray descrambleReply(const QByteArray &scrambled);

// A reply of the custom transport: the decoded reply object, or an error {"message", "code", "type"}.
struct ZPQReply {
    std::optional<QJsonObject> data;
    QJsonObject error;

    static ZPQReply ofData(QJsonObject object);
    static ZPQReply ofError(const QString &code, const QString &message, const QString &type);
    bool isError() const { return !data.has_value(); }
    // {"data": data} or {"error": error}.
    QJsonObject envelope() const;
};

// Strict UTF-8 ("6006" on a malformed sequence), then one JSON object ("6007" for anything else).
ZPQReply replyFromBytes(const QByteArray &plain);

}  // namespace mirrow::app
