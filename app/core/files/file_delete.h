#pragma once

#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Deletes the file when it exists. A failed deletion is tried again after `pause`, `retries` more times
// at most (six attempts in all by default); failures are never raised.
QCoro::Task<> deleteFileWithRetry(const QString &path, int retries = 5,
                                  std::chrono::milliseconds pause = std::chrono::seconds(1));

}  // namespace mirrow::app
