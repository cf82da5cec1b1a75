#pragma once

#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// What the operating system tells about the machine.
struct DeviceRecord {
    QString computerName;
    QString model;       // hardware model identifier
    QString systemGUID;  // empty when the machine has none
    QString osVersion;   // e.g. "Debian GNU/Linux 12 (bookworm)"
    QVariantMap raw;     // every field, for the diagnostics
};

class DeviceInfo {
public:
    static constexpr const char *kKind = "device_info";
    virtual ~DeviceInfo() = default;
    // Raises PlatformError when the information cannot be read.
    virtual QCoro::Task<DeviceRecord> deviceRecord() = 0;
};

}  // namespace mirrow::platform
