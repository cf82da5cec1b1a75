/*
 * Composes the text of a failed VPN channel call once, at construction, and stores it in the
 * runtime_error base, from which text() reads it back.
 */
#include "vpn_channel.h"

namespace mirrow::app {
namespace {

QString describe(VpnChannelError::Kind kind, const QString &method, const QString &code, const QString &message)
{
    switch (kind) {
    case VpnChannelError::Kind::Platform:
        return QStringLiteral("PlatformException(%1, %2)").arg(code, message);
    case VpnChannelError::Kind::NotImplemented:
        return QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
            .arg(method, QString(channels::kVpnChannelName));
    case VpnChannelError::Kind::Unavailable:
        break;
    }
    return QStringLiteral("No VPN channel for method %1").arg(method);
}

}  // namespace

// The base is initialised before the members, so describe() reads the strings before they are
// moved from.
VpnChannelError::VpnChannelError(Kind kind, QString method, QString code, QString message)
    : std::runtime_error(describe(kind, method, code, message).toStdString()), m_kind(kind), m_method(std::move(method)),
      m_code(std::move(code)), m_message(std::move(message))
{
}

// Both conversions use UTF-8, so non-ASCII text survives the round trip.
QString VpnChannelError::text() const { return QString::fromStdString(what()); }

}  // namespace mirrow::app
