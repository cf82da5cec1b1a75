/*
 * Writes messages as boxed entries to one log file shared by the threads of the process. A message
 * goes from logToFile() or debugLog() to FileLogger::write(), where LogMessage::text() prints it
 * and removes secrets, and on to append(), which frames it with boxedLogEntry() and writes it
 * under the mutex. AppLog::open() has to run first, since logToFile() drops what comes before it.
 * With no folder, or when the file cannot be opened, the log counts as set up but append() writes
 * nothing.
 */
#include "app_log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>

#include "files/private_files.h"
#include "platform/analytics.h"
#include "platform/platform_registry.h"
#include "redaction.h"
#include "core/values/text_forms.h"

namespace mirrow::app {
namespace {

constexpr int kEntryWidth = 120;
const QString kLevelMark = QStringLiteral("🐛");
const QString kFileName = QStringLiteral("logs.txt");

// The mutex guards the other three fields. It is not recursive, so code that holds it must not
// call append() or the AppLog methods.
struct LogOutput {
    QMutex mutex;
    QFile file;
    QElapsedTimer sinceSetUp;
    bool setUp = false;
};

LogOutput &output()
{
    static LogOutput log;
    return log;
}

// False also while no application object exists, so an open() that early appends instead of
// emptying the file.
bool onMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// QJsonDocument indents by four spaces; the log uses two. Leading white space of a line is always indentation
// because line breaks inside strings are escaped.
QString jsonWithTwoSpaces(const QJsonDocument &document)
{
    QString json = QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    if (json.endsWith(QLatin1Char('\n')))
        json.chop(1);
    QStringList lines = json.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        // Keeps half of the indentation: of 8 spaces 4 go and 4 stay.
        line.remove(0, spaces - spaces / 2);
    }
    return lines.join(QLatin1Char('\n'));
}

QString printed(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return jsonWithTwoSpaces(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return jsonWithTwoSpaces(QJsonDocument(QJsonArray::fromVariantList(value.toList())));
    default:
        return textForm(value);
    }
}

QString durationText(std::chrono::microseconds since)
{
    // 3661000005 microseconds split into 1 hour, 1 minute, 1 second and 5 micros, printed as
    // "1:01:01.000005". Hours are neither padded nor wrapped at a day, and a negative time counts
    // as zero.
    const qint64 total = std::max<qint64>(0, since.count());
    const qint64 micros = total % 1000000;
    const qint64 seconds = (total / 1000000) % 60;
    const qint64 minutes = (total / 60000000) % 60;
    const qint64 hours = total / 3600000000LL;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

void append(const QString &message)
{
    auto &log = output();
    QMutexLocker lock(&log.mutex);
    if (!log.file.isOpen())
        return;
    // Taken under the lock, so within one set-up the elapsed times never run backwards in the
    // file.
    const auto since = std::chrono::microseconds(log.sinceSetUp.nsecsElapsed() / 1000);
    const QByteArray bytes = boxedLogEntry(message, QTime::currentTime(), since);
    // A failure goes to the console only, as logging it from here would lock the mutex again. The
    // flush hands each entry to the system at once, so it does not wait in the buffer of a process
    // that may crash.
    if (log.file.write(bytes) != bytes.size() || !log.file.flush())
        qWarning().noquote() << "Cannot write the log file:" << log.file.errorString();
}

void connectCrashReports()
{
    // Crash texts do not pass through LogMessage, so secrets are removed here.
    if (auto reporter = platform::registry().find<platform::CrashReporter>())
        reporter->setWriter([](const QString &text) { append(redactSecrets(text)); });
}

}  // namespace

QString LogMessage::text() const
{
    QVariant value = m_value;
    if (m_callback) {
        try {
            value = m_callback();
        } catch (const std::exception &error) {
            value = QString::fromUtf8(error.what());
        } catch (...) {
            value = QStringLiteral("unknown error");
        }
    }
    // Done last, so that it covers printed maps and the error text of a callback as well.
    return redactSecrets(printed(value));
}

bool FileLogger::isEnabled() const
{
#ifdef NDEBUG
    return m_filter == LogFilter::Always;
#else
    return true;
#endif
}

void FileLogger::write(const LogMessage &message) const
{
    // Checked before text(), so a callback does not run for a logger that is off.
    if (!isEnabled())
        return;
    try {
        // The text is complete before append() takes the lock, so a callback may itself log.
        append(message.text());
    } catch (const std::exception &error) {
        qWarning().noquote() << "Cannot print a log entry:" << error.what();
    }
}

FileLogger createFileLogger(std::optional<LogFilter> filter) { return FileLogger(filter.value_or(LogFilter::DebugBuildsOnly)); }

QByteArray boxedLogEntry(const QString &message, const QTime &localTime, std::chrono::microseconds sinceSetUp)
{
    // The borders in UTF-8 once: encoding their 360 box characters anew cost more than the rest of the entry.
    struct Borders {
        QByteArray top, divider, bottom, linePrefix;
    };
    static const Borders borders{(QStringLiteral("┌") + QString(kEntryWidth - 1, QChar(u'─'))).toUtf8() + '\n',
                                 (QStringLiteral("├") + QString(kEntryWidth - 1, QChar(u'┄'))).toUtf8() + '\n',
                                 (QStringLiteral("└") + QString(kEntryWidth - 1, QChar(u'─'))).toUtf8() + '\n',
                                 (QStringLiteral("│ ") + kLevelMark + QLatin1Char(' ')).toUtf8()};
    const QByteArray text = message.toUtf8();
    QByteArray entry;
    entry.reserve(borders.top.size() * 3 + text.size() + 64);
    entry += borders.top;
    entry += "│ " + localTime.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + " (+" +
             durationText(sinceSetUp).toLatin1() + ")\n";
    entry += borders.divider;
    // One line per message line, an empty message's included.
    for (qsizetype from = 0;;) {
        // Searching the UTF-8 bytes cannot cut a character, as the line feed byte never occurs
        // inside a longer sequence.
        const qsizetype end = text.indexOf('\n', from);
        entry += borders.linePrefix;
        // The last part runs to the end of the text, so a message that ends with a line feed gets
        // one more, empty line. Long lines are not wrapped to the box width.
        entry += QByteArrayView(text).sliced(from, (end < 0 ? text.size() : end) - from);
        entry += '\n';
        if (end < 0)
            break;
        from = end + 1;
    }
    entry += borders.bottom;
    return entry;
}

void AppLog::open(const QString &supportFolder)
{
    {
        auto &log = output();
        QMutexLocker lock(&log.mutex);
        if (log.setUp)
            return;
        // Set before the folder is checked: a set-up without a folder counts too, and a later
        // open() with one does nothing until close().
        log.setUp = true;
        log.sinceSetUp.start();
        if (supportFolder.isEmpty())
            return;
        // The log holds the user's and the device's ids: for this user's eyes only.
        files::ensurePrivateFolder(supportFolder);
        log.file.setFileName(QDir(supportFolder).filePath(kFileName));
        // Only the app's own first set-up starts a fresh file; anything else must not wipe the app's log.
        const QIODevice::OpenMode mode =
            onMainThread() ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append;
        // The permissions apply only to a file created here; makePrivate() covers one that already
        // exists.
        if (!log.file.open(mode, files::kPrivateFilePermissions))
            qWarning().noquote() << "Cannot open the log file" << log.file.fileName() << log.file.errorString();
        else
            files::makePrivate(log.file);
    }
    // Outside the locked block, because the writer it installs takes the same mutex.
    connectCrashReports();
}

bool AppLog::isSetUp()
{
    auto &log = output();
    QMutexLocker lock(&log.mutex);
    return log.setUp;
}

QString AppLog::filePath()
{
    auto &log = output();
    QMutexLocker lock(&log.mutex);
    return log.file.isOpen() ? log.file.fileName() : QString();
}

void AppLog::close()
{
    auto &log = output();
    QMutexLocker lock(&log.mutex);
    log.file.close();
    log.setUp = false;
}

QCoro::Task<> logToFile(LogMessage message)
{
    static const FileLogger productionLogger = createFileLogger(LogFilter::Always);
    if (AppLog::isSetUp())
        productionLogger.write(message);
    co_return;
}

void debugLog(const LogMessage &message)
{
    static const FileLogger debugLogger = createFileLogger();
    if (!debugLogger.isEnabled())
        return;
    // Printed once for both outputs, so a callback runs a single time.
    const QString text = message.text();
    qDebug().noquote() << text;
    if (AppLog::isSetUp())
        debugLogger.write(text);
}

}  // namespace mirrow::app
