/*
 * Records where app errors arise and pass, and reads text and frames back from any exception
 * pointer. The text travels as UTF-8 both ways.
 */
#include "app_error.h"

#include <QFileInfo>

namespace mirrow::app {

TraceFrame frameOf(SourceLocation where)
{
    return {QFileInfo(QString::fromUtf8(where.file_name())).fileName(), int(where.line()), int(where.column())};
}

AppError::AppError(const QString &message, SourceLocation where) : std::runtime_error(message.toStdString())
{
    addFrame(where);
}

void AppError::addFrame(SourceLocation where) { m_trace.push_back(frameOf(where)); }

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

std::vector<TraceFrame> errorTrace(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.trace();
    } catch (...) {
        return {};
    }
}

// Needs a non-null error, unlike the two readers above. An error of another type starts a trace
// with `where` as its one frame.
std::exception_ptr withFrame(const std::exception_ptr &error, SourceLocation where)
{
    try {
        std::rethrow_exception(error);
    } catch (AppError &e) {
        e.addFrame(where);
        // Returns the exception just caught, not `error`: rethrowing may copy the object, and the
        // new frame is on the caught one.
        return std::current_exception();
    } catch (...) {
        AppError wrapped(errorText(error), where);
        return std::make_exception_ptr(wrapped);
    }
}

}  // namespace mirrow::app
