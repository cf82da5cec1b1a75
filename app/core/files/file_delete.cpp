#include "file_delete.h"

#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorotimer.h>

namespace mirrow::app {

QCoro::Task<> deleteFileWithRetry(const QString &path, int retries, std::chrono::milliseconds pause)
{
    for (;;) {
        // A dangling link counts as a file to delete.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            co_return;
        if (QFile::remove(path))
            co_return;
        if (retries <= 0)
            co_return;
        --retries;
        co_await QCoro::sleepFor(pause);
    }
}

}  // namespace mirrow::app
