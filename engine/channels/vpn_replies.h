#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "method_call.h"
#include "vpn_channel_contract.h"

// The replies of the VPN method channel. The host builds every answer with these, so each kind has exactly
// one form on the wire.
namespace mirrow::channels {

engine::MethodResult nullReply();
engine::MethodResult statusReply(QLatin1StringView code);
engine::MethodResult flagReply(bool value);
// An absent text is answered as null; every optional value passes through here on its way out.
engine::MethodResult textReply(const std::optional<QString> &text);
engine::MethodResult mapReply(const QVariantMap &map);
// Errors carry a code and a message, never details.
engine::MethodResult errorReply(QLatin1StringView code, const QString &message);
engine::MethodResult notImplementedReply();

// The kind of a reply to `method`: a text counts as a status code when the method answers codes and the
// text is one. None for a value no method answers (a number, a list).
std::optional<ReplyKind> replyKindOf(const QString &method, const engine::MethodResult &reply);

}  // namespace mirrow::channels
