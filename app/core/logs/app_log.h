#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The production log: one file "logs.txt" in the application-support folder, overwritten at every start.
// Never write a token, password or secret value into it.
class AppLog {
public:
    // Opens (and empties) the log file for this run; harmless to call again.
    static void open(const QString &supportFolder);
    static QString filePath();
    // Closes the file (tests).
    static void close();
};

// Appends one line to the production log; completes when the line is on disk.
QCoro::Task<> logToFile(const QString &line);
// The debug log: the console, and in debug builds the log file too.
void debugLog(const QString &line);

}  // namespace mirrow::app
