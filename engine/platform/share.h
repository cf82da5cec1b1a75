#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

enum class ShareResult { Success, Dismissed, Unavailable };

// Hands texts and files to the system's ways of sending them on.
class Share {
public:
    static constexpr const char *kKind = "share";
    virtual ~Share() = default;
    virtual QCoro::Task<ShareResult> shareText(QString text, QString subject) = 0;
    // Raises `PlatformError` when a file does not exist.
    virtual QCoro::Task<ShareResult> shareFiles(QStringList paths, QString text) = 0;
};

}  // namespace mirrow::platform
