#include "core/logs/caught.h"

#include <QDebug>
#include <exception>

#include "core/app_error.h"
#include "core/logs/app_log.h"

namespace mirrow::app {

QString caughtLine(const QString &doing)
{
    return doing + QStringLiteral(" failed: ") + errorText(std::current_exception());
}

void logCaught(const QString &doing) noexcept
{
    try {
        static const FileLogger productionLogger = createFileLogger(LogFilter::Always);
        const QString line = caughtLine(doing);
        qDebug().noquote() << line;
        if (AppLog::isSetUp())
            productionLogger.write(line);
    } catch (...) {
        // A line that cannot be written is dropped: the caller's own handling of its error goes on unchanged.
    }
}

}  // namespace mirrow::app
