#include "app_log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace mirrow::app {
namespace {

struct LogFile {
    QMutex mutex;
    QFile file;
};

LogFile &logFile()
{
    static LogFile log;
    return log;
}

void writeLine(const QString &line)
{
    auto &log = logFile();
    QMutexLocker lock(&log.mutex);
    if (!log.file.isOpen())
        return;
    log.file.write(line.toUtf8());
    log.file.write("\n");
    log.file.flush();
}

}  // namespace

void AppLog::open(const QString &supportFolder)
{
    auto &log = logFile();
    QMutexLocker lock(&log.mutex);
    if (log.file.isOpen() || supportFolder.isEmpty())
        return;
    QDir().mkpath(supportFolder);
    log.file.setFileName(QDir(supportFolder).filePath(QStringLiteral("logs.txt")));
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        qWarning().noquote() << "Cannot open the log file" << log.file.fileName();
}

QString AppLog::filePath()
{
    auto &log = logFile();
    QMutexLocker lock(&log.mutex);
    return log.file.isOpen() ? log.file.fileName() : QString();
}

void AppLog::close()
{
    auto &log = logFile();
    QMutexLocker lock(&log.mutex);
    log.file.close();
}

QCoro::Task<> logToFile(const QString &line)
{
    writeLine(line);
    co_return;
}

void debugLog(const QString &line)
{
    qDebug().noquote() << line;
#ifndef NDEBUG
    writeLine(line);
#endif
}

}  // namespace mirrow::app
