/*
 * Carries method calls in both directions over a binary messenger. An outgoing call is encoded,
 * sent under the channel's name, and its reply decoded for the callback. An incoming message is
 * decoded and passed to the handler with a sink that encodes the answer. Codec failures do not
 * escape as exceptions here: either side sees them as an error result with the code "codec_error".
 */
#include "method_channel.h"

#include <QDebug>

#include "async/answered_once.h"
#include "async/async_result.h"
#include "binary_messenger.h"
#include "standard_message_codec.h"

namespace mirrow::engine {
namespace {

class ReplySink final : public MethodResultSink {
public:
    explicit ReplySink(BinaryMessenger::Reply reply) : m_reply(std::move(reply)) {}
    // Runs when the last shared pointer to the sink goes. If an answer was already given, the
    // claim fails and this does nothing.
    ~ReplySink() override { notImplemented(); }

    void success(const QVariant &value) override { answer(MethodResult::success(value)); }
    void error(const QString &code, const QString &message, const QVariant &details) override
    {
        answer(MethodResult::error(code, message, details));
    }
    void notImplemented() override { answer(MethodResult::notImplemented()); }

private:
    void answer(const MethodResult &result)
    {
        // Claimed before encoding, so the fallback below belongs to the same answer and no second
        // caller can slip in between.
        if (!m_once.claim())
            return;
        QByteArray bytes;
        try {
            bytes = StandardMethodCodec::encodeResult(result);
        } catch (const CodecError &e) {
            // The value could not be encoded, but the caller still waits for a reply, so it gets
            // an error made of plain strings.
            bytes = StandardMethodCodec::encodeResult(MethodResult::error("codec_error", e.what()));
        }
        m_reply(bytes);
    }

    BinaryMessenger::Reply m_reply;
    AnsweredOnce m_once;
};

MethodResult decodeReply(const QByteArray &bytes)
{
    try {
        return StandardMethodCodec::decodeResult(bytes);
    } catch (const CodecError &e) {
        return MethodResult::error("codec_error", e.what());
    }
}

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments,
                                 std::function<void(const MethodResult &)> onResult) const
{
    QByteArray message;
    try {
        message = StandardMethodCodec::encodeCall({method, arguments});
    } catch (const CodecError &e) {
        if (onResult) {
            auto result = MethodResult::error("codec_error", e.what());
            // Queued and not called directly, so the callback does not run inside invokeMethod
            // even when nothing was sent.
            QMetaObject::invokeMethod(m_messenger, [onResult, result] { onResult(result); }, Qt::QueuedConnection);
        }
        return;
    }
    // Captures the callback but not the channel, so the channel object may be gone when the reply
    // arrives.
    m_messenger->send(m_name, message, [onResult](const QByteArray &reply) {
        if (onResult)
            onResult(decodeReply(reply));
    });
}

// A QCoro task starts running at once, so the reference parameters are used before the first
// suspension and need not outlive it.
QCoro::Task<MethodResult> MethodChannel::invoke(const QString &method, const QVariant &arguments) const
{
    AsyncResult<MethodResult> result;
    invokeMethod(method, arguments, [result](const MethodResult &r) mutable { result.resolve(r); });
    co_return co_await result;
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, BinaryMessenger::Reply reply) {
            // Made before decoding, so that a malformed message is answered too. The handler may
            // keep the pointer and answer later.
            std::shared_ptr<MethodResultSink> sink = std::make_shared<ReplySink>(std::move(reply));
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeCall(message);
            } catch (const CodecError &e) {
                sink->error("codec_error", e.what());
                return;
            }
            handler(call, sink);
        });
}

}  // namespace mirrow::engine
