#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "method_call.h"

namespace mirrow::engine {

class BinaryMessenger;

// The answer side of one incoming call. The first of success, error or notImplemented answers; later
// answers are dropped. May be used from any thread. A sink dropped unanswered answers "not implemented".
class MethodResultSink {
public:
    virtual ~MethodResultSink() = default;
    virtual void success(const QVariant &value = {}) = 0;
    virtual void error(const QString &code, const QString &message = {}, const QVariant &details = {}) = 0;
    virtual void notImplemented() = 0;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::shared_ptr<MethodResultSink> result)>;

// A named channel of method calls over a messenger; values cross as encoded copies.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    // Calls `method` on the other side; `onResult` runs later on the messenger's thread.
    void invokeMethod(const QString &method, const QVariant &arguments,
                      std::function<void(const MethodResult &)> onResult = {}) const;
    QCoro::Task<MethodResult> invoke(const QString &method, const QVariant &arguments = {}) const;

    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

}  // namespace mirrow::engine
