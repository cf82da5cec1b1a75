#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace mirrow::engine {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// One reply to a method call: a value, an error with code, message and details, or "not implemented".
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static MethodResult success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}, {}}; }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

// Envelopes of the standard method codec: a call is the method name followed by its arguments; a reply is
// 0 then the value, or 1 then code, message and details; an empty reply means "not implemented".
class StandardMethodCodec {
public:
    static QByteArray encodeCall(const MethodCall &call);
    static MethodCall decodeCall(const QByteArray &bytes);
    static QByteArray encodeResult(const MethodResult &result);
    static MethodResult decodeResult(const QByteArray &bytes);
};

}  // namespace mirrow::engine
