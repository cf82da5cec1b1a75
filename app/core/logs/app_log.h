#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// One log message: a text; a map or list, printed as JSON indented by two spaces; any other value in its
// text form; or a callback, called when the entry is printed.
class LogMessage {
public:
    LogMessage(const QString &text) : m_value(text) {}
    LogMessage(const char *text) : m_value(QString::fromUtf8(text)) {}
    LogMessage(const QVariantMap &map) : m_value(map) {}
    LogMessage(const QVariantList &list) : m_value(list) {}
    LogMessage(const QJsonObject &object) : m_value(object.toVariantMap()) {}
    LogMessage(const QJsonArray &array) : m_value(array.toVariantList()) {}
    LogMessage(const QVariant &value) : m_value(value) {}
    LogMessage(std::function<QVariant()> callback) : m_callback(std::move(callback)) {}

    // The printed form, secrets already removed. A callback that raises gives its error's text.
    QString text() const;

private:
    QVariant m_value;
    std::function<QVariant()> m_callback;
};

// Whether a logger writes: always, or only in debug builds.
enum class LogFilter { Always, DebugBuildsOnly };

// A logger over the one log file: each message becomes one boxed entry of 120 columns.
class FileLogger {
public:
    explicit FileLogger(LogFilter filter) : m_filter(filter) {}
    bool isEnabled() const;
    void write(const LogMessage &message) const;

private:
    LogFilter m_filter;
};

// A logger with the boxed printer and the log-file output; none means the debug-build filter.
FileLogger createFileLogger(std::optional<LogFilter> filter = std::nullopt);

// The boxed entry for one printed message: borders, the local time and the time since the log was set up,
// and one line per message line, in UTF-8. Ends with a line feed.
QByteArray boxedLogEntry(const QString &message, const QTime &localTime, std::chrono::microseconds sinceSetUp);

// The log file "logs.txt" in the application-support folder and the two loggers over it. The first set-up
// on the app's main thread empties the file; a set-up from another thread (a background job that comes
// first) appends to it; later set-ups keep what exists. Without a support folder nothing is written to a file.
class AppLog {
public:
    static void open(const QString &supportFolder);
    static bool isSetUp();
    // Empty when no file is open.
    static QString filePath();
    // Closes the file and forgets the loggers (tests).
    static void close();
};

// The production log: writes every message. Completes as soon as the entry is handed to the file.
QCoro::Task<> logToFile(LogMessage message);
// The debug log: writes only in debug builds (there also on the console).
void debugLog(const LogMessage &message);

}  // namespace mirrow::app
