#include <QFile>
#include <QSysInfo>

#include "platform/device_info.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// These files hold one short line; anything longer is cut.
constexpr qint64 kLineCap = 256;

QString readFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(kLineCap)).trimmed();
}

// Linux keeps the machine's identity in DMI (model) and the machine id (a stable per-install GUID).
class LinuxDeviceInfo final : public platform::DeviceInfo {
public:
    QCoro::Task<platform::DeviceRecord> deviceRecord() override
    {
        platform::DeviceRecord record;
        record.computerName = QSysInfo::machineHostName();
        // The model identifier is the machine's DMI product name, empty where the machine has none; never
        // the CPU architecture, which the app's model table would read as a phone simulator.
        record.model = readFirstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
        record.systemGUID = readFirstLine(QStringLiteral("/etc/machine-id"));
        if (record.systemGUID.isEmpty())
            record.systemGUID = readFirstLine(QStringLiteral("/var/lib/dbus/machine-id"));
        record.osVersion = QSysInfo::prettyProductName();
        record.raw = {
            {"computerName", record.computerName},
            {"model", record.model},
            {"systemGUID", record.systemGUID},
            {"osRelease", record.osVersion},
            {"kernelVersion", QSysInfo::kernelVersion()},
            {"arch", QSysInfo::currentCpuArchitecture()},
            {"vendor", readFirstLine(QStringLiteral("/sys/class/dmi/id/sys_vendor"))},
        };
        co_return record;
    }
};

}  // namespace

void registerDeviceInfo(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::DeviceInfo>(std::make_shared<LinuxDeviceInfo>());
}

}  // namespace mirrow::host
