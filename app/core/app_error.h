#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/source_location.h"

namespace mirrow::app {

// One location of the app's own code that an error passed: file name, line and column.
struct TraceFrame {
    QString file;  // file name without folders, e.g. "bootstrap.cpp"
    int line = 0;
    int column = 0;
    QString text() const { return QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(column); }
};

// An error raised by app code. It records where it was raised and, as it travels up through
// traced steps, where it passed, so the crash screen can name the app's own code.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message, SourceLocation where = SourceLocation::current());

    const std::vector<TraceFrame> &trace() const { return m_trace; }
    void addFrame(SourceLocation where);
    QString message() const { return QString::fromStdString(what()); }

private:
    std::vector<TraceFrame> m_trace;
};

TraceFrame frameOf(SourceLocation where);

// The text of any error, as the logs and the crash screen show it.
QString errorText(const std::exception_ptr &error);

// The app's frames that an error carries; empty for errors that did not come from AppError.
std::vector<TraceFrame> errorTrace(const std::exception_ptr &error);

// The same error with `where` added to its trace; other errors become an AppError with their text.
std::exception_ptr withFrame(const std::exception_ptr &error, SourceLocation where);

}  // namespace mirrow::app
