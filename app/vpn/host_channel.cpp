// Calls on the host's VPN channel, and the one notice of a helper that is not installed yet.
#include "host_channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "channels/vpn_channel_contract.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "vpn_channel.h"

namespace mirrow::app {
namespace {

QCoro::Task<QVariant> invokeOn(std::shared_ptr<VpnChannel> channel, QString method, QVariantMap arguments);

// Until the first connection installs it, the privileged helper is missing and every call that needs it is
// refused: an expected state, said once per channel as information rather than as a failure per call.
const QString kHelperConnectionError = QStringLiteral("xpc_connection_error");
const QString kHelperMissing = QStringLiteral("Helper is not installed");
const QString kHelperMissingNotice =
    QStringLiteral("Info: the VPN helper is not installed yet; the first connection installs it");

bool isHelperMissing(const QString &code, const QString &message)
{
    return code == kHelperConnectionError && message.endsWith(kHelperMissing);
}

// True the first time it is asked about `channel` (and again after another channel was asked about).
bool firstHelperMissingFor(const std::shared_ptr<VpnChannel> &channel)
{
    static std::weak_ptr<VpnChannel> noticed;
    if (!noticed.owner_before(channel) && !channel.owner_before(noticed) && !noticed.expired())
        return false;
    noticed = channel;
    return true;
}

QCoro::Task<> printQuietly(std::shared_ptr<VpnChannel> channel, QVariantMap arguments)
{
    try {
        co_await invokeOn(std::move(channel), QString(channels::kPrint), std::move(arguments));
    } catch (...) {
        // A failed print is dropped, never printed in turn.
        logCaught(QStringLiteral("Printing through the tunnel"));
    }
}

void printVia(const std::shared_ptr<VpnChannel> &channel, const QString &message)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("message"), message);
    detach(printQuietly(channel, std::move(arguments)));
}

// Takes the channel by value and never touches its HostChannel, so a call may outlive the controller.
QCoro::Task<QVariant> invokeOn(std::shared_ptr<VpnChannel> channel, QString method, QVariantMap arguments)
{
    const bool rethrows = method == channels::kGetStatus;
    std::exception_ptr failure;
    ChannelReply reply;
    try {
        if (!channel)
            throw VpnChannelError(VpnChannelError::Kind::Unavailable, method);
        reply = co_await channel->invoke(method, arguments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && reply.isError()) {
        VpnChannelError error(VpnChannelError::Kind::Platform, method, reply.errorCode, reply.errorMessage);
        if (rethrows)
            throw error;
        if (method == channels::kPrint)
            co_return QVariant();
        if (!isHelperMissing(reply.errorCode, reply.errorMessage))
            printVia(channel, method + QStringLiteral(": ") + error.text());
        else if (firstHelperMissingFor(channel))
            printVia(channel, kHelperMissingNotice);
        co_return QVariant();
    }
    if (!failure && reply.isNotImplemented())
        failure = std::make_exception_ptr(VpnChannelError(VpnChannelError::Kind::NotImplemented, method));
    if (failure) {
        if (rethrows)
            std::rethrow_exception(failure);
        co_return QVariant();
    }
    co_return reply.value;
}

}  // namespace

std::optional<QString> replyAsText(const QVariant &reply)
{
    if (!reply.isValid())
        return std::nullopt;
    switch (reply.typeId()) {
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(reply.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(reply.toList())).toJson(QJsonDocument::Compact));
    default:
        return reply.toString();
    }
}

HostChannel::~HostChannel()
{
    if (m_listening && m_channel)
        m_channel->setIncomingHandler({});
}

QCoro::Task<QVariant> HostChannel::invoke(const QString &method, const QVariantMap &arguments) const
{
    return invokeOn(m_channel, method, arguments);
}

void HostChannel::print(const QString &message) const { printVia(m_channel, message); }

bool HostChannel::noticeHelperMissing(const VpnChannelError &error) const
{
    if (!isHelperMissing(error.code(), error.message()))
        return false;
    if (firstHelperMissingFor(m_channel))
        print(kHelperMissingNotice);
    return true;
}

void HostChannel::listen(std::function<void(const QString &method)> handler)
{
    if (!m_channel)
        return;
    m_channel->setIncomingHandler(std::move(handler));
    m_listening = true;
}

}  // namespace mirrow::app
