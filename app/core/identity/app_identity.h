#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// The process-wide identity values that go into every request, analytics event, translation placeholder,
// log attribute and the host's "init" call. Each is computed at its first use.
class AppIdentity {
public:
    static QString app();
    static void setApp(const QString &app);
    static QString source() { return QStringLiteral("mirrow"); }
    static QString clipboardSource();
    static void setClipboardSource(const QString &source);
    static QString channel();
    static void setChannel(const QString &channel);
    static QString platform() { return QStringLiteral("macos"); }
    static QString device();
    static void setDevice(const QString &device);
    static QString osVersion();
    static void setOsVersion(const QString &osVersion);
    static QString lang();
    static void setLang(const QString &lang);
    static QString bundleID();
    static QString version();
    static QString build();

    // The folder of the running executable, with a trailing "/".
    static QString executableFolder();
    static bool isLegacyOs();
    // True when the store channel of the bundle id equals the channel.
    static bool isStoreBuild();
    // The store channel name of a bundle id; empty when the bundle has none.
    static QString storeChannelFor(const QString &bundleID);
    static QString backgroundPortName() { return bundleID() + QStringLiteral("/vesk"); }

    // Forgets every computed value (tests).
    static void reset();
};

// The analytics and push-messaging service's options for one bundle id.
struct ServiceOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
};

ServiceOptions serviceOptionsForBundle(const QString &bundleID);
bool hasServiceOptions(const QString &bundleID);

}  // namespace mirrow::app
