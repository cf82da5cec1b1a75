#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/tunnel_provider_error.h"

// The JSON documents the host sends to the packet-tunnel extension, and the reading of its STUN reply.
namespace mirrow::host::providermessages {

inline constexpr char kStunErrorDomain[] = "StunRequest";
// The domain of errors of the JSON reader.
inline constexpr char kJsonReaderDomain[] = "QJsonParseError";

using Member = std::pair<const char *, std::optional<QString>>;

// One setter message: {"cmd": cmd, then the members in the given order}, as compact UTF-8 JSON. Every value
// is escaped by the JSON writer; an absent value is written as null.
QByteArray settingMessage(const char *cmd, std::initializer_list<Member> members);

// A new request identifier: a random UUID in upper-case text form, 36 characters.
QString newRequestId();

// {"cmd":"stun","id":...,"server":...,"port":...,"prefer_ipv6":true|false}; absent texts are written as null.
QByteArray stunRequest(const QString &id, const std::optional<QString> &server,
                       const std::optional<QString> &port, bool preferIPv6);

struct StunOutcome {
    std::optional<QVariantMap> reply;
    std::optional<TunnelError> error;
};

// Reads the extension's answer to the request `id`. No answer: -3. Bytes that do not read as JSON (zero bytes
// included): the reader's error, its description followed by the raw answer. Not an object with this "id":
// -4. An "error" member: -5 with its text. Else the whole object.
StunOutcome readStunReply(const std::optional<QByteArray> &answer, const QString &id);

}  // namespace mirrow::host::providermessages
