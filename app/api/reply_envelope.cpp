/*
 * Builds success and failure envelopes, reads a failure's code as text, and can leave the freeing
 * of a large map to a pool thread by means of a shared pointer with its own deleter.
 */
#include "reply_envelope.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace mirrow::app {
namespace {

void releaseOnWorker(const QJsonObject *map)
{
    // Without a running application there is no UI thread to spare, and no pool to rely on.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
        delete map;
        return;
    }
    QThreadPool::globalInstance()->start([map] { delete map; });
}

}  // namespace

void ReplyEnvelope::releaseOnWorkerWhenDone()
{
    // QJsonObject shares its data, so the held copy does not duplicate the tree. Call this once
    // the map is set: later calls keep the first copy. Copies of the envelope share the pointer,
    // and the last one to go runs the deleter.
    if (!m_workerRelease)
        m_workerRelease = std::shared_ptr<const QJsonObject>(new QJsonObject(m_map), &releaseOnWorker);
}

ReplyEnvelope ReplyEnvelope::success(QJsonObject map)
{
    ReplyEnvelope envelope;
    envelope.m_map = std::move(map);
    return envelope;
}

ReplyEnvelope ReplyEnvelope::failure(QJsonObject map, std::optional<HttpReplyInfo> rawResponse, std::exception_ptr raw)
{
    ReplyEnvelope envelope;
    envelope.m_map = std::move(map);
    envelope.m_rawResponse = std::move(rawResponse);
    envelope.m_raw = std::move(raw);
    return envelope;
}

QString ReplyEnvelope::errorCode() const
{
    const QJsonObject error = this->error();
    // A present "error_code" wins even when it is neither text nor number; the result is then
    // empty.
    const QJsonValue code = error.contains(QLatin1String("error_code")) ? error.value(QLatin1String("error_code"))
                                                                        : error.value(QLatin1String("code"));
    if (code.isString())
        return code.toString();
    if (code.isDouble())
        return QString::number(code.toInteger());
    return {};
}

}  // namespace mirrow::app
