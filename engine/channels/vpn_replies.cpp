/*
 * Builds the channel's replies and, in the other direction, sorts a finished reply into its kind.
 * The sorting relies on the value types the builders put in, so a builder that changes its type
 * needs a matching case in replyKindOf.
 */
#include "vpn_replies.h"

#include "vpn_codes.h"

namespace mirrow::channels {

engine::MethodResult nullReply() { return engine::MethodResult::success(); }

engine::MethodResult statusReply(QLatin1StringView code) { return engine::MethodResult::success(QString(code)); }

engine::MethodResult flagReply(bool value) { return engine::MethodResult::success(value); }

engine::MethodResult textReply(const std::optional<QString> &text)
{
    // Only an absent text becomes null; one that is present but empty is still sent as a text.
    return text ? engine::MethodResult::success(*text) : nullReply();
}

engine::MethodResult mapReply(const QVariantMap &map) { return engine::MethodResult::success(map); }

engine::MethodResult errorReply(QLatin1StringView code, const QString &message)
{
    return engine::MethodResult::error(QString(code), message);
}

engine::MethodResult notImplementedReply() { return engine::MethodResult::notImplemented(); }

std::optional<ReplyKind> replyKindOf(const QString &method, const engine::MethodResult &reply)
{
    if (reply.isNotImplemented())
        return ReplyKind::NotImplemented;
    if (reply.isError())
        return ReplyKind::Error;
    const QVariant &value = reply.value;
    if (!value.isValid())
        return ReplyKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ReplyKind::Flag;
    case QMetaType::QString: {
        const VpnMethod *entry = findVpnMethod(method);
        // The text alone does not decide: "0" is a status code as a reply to "on", but plain text
        // as a reply to get_tunnel_version, whose row allows no codes.
        if (entry && allows(entry->replies, ReplyKind::StatusCode) && findStatusCode(value.toString()))
            return ReplyKind::StatusCode;
        return ReplyKind::Text;
    }
    case QMetaType::QVariantMap:
        return ReplyKind::Map;
    default:
        return std::nullopt;
    }
}

}  // namespace mirrow::channels
