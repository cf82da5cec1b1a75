#pragma once

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Text keys to text values captured from the clipboard at start.
class LaunchParams {
public:
    static QHash<QString, QString> &values();
    // Parses a clipboard text into key and value pairs; the pure part of the capture.
    static QHash<QString, QString> parse(const QString &clipboardText, bool *decodeFailed = nullptr);
};

// Fills LaunchParams from the clipboard; never throws.
QCoro::Task<> captureLaunchParams();
// A "source" launch parameter becomes the install source.
void applyInstallSource();

}  // namespace mirrow::app
