/*
 * Describes the app's name, bundle id, version and build number, which an implementation returns
 * together by value as one struct.
 */
#pragma once

#include <QString>

namespace mirrow::platform {

struct PackageInfoValues {
    QString appName;
    QString packageName;  // the bundle id
    QString version;
    QString buildNumber;
};

class PackageInfo {
public:
    static constexpr const char *kKind = "package_info";
    virtual ~PackageInfo() = default;
    virtual PackageInfoValues info() const = 0;
};

}  // namespace mirrow::platform
