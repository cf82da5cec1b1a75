#pragma once

#include <QString>

namespace mirrow::platform {

class FolderPaths {
public:
    static constexpr const char *kKind = "path_provider";
    virtual ~FolderPaths() = default;
    // Empty when the platform cannot give one.
    virtual QString applicationSupport() const = 0;
    virtual QString documents() const = 0;
    virtual QString temporary() const = 0;
    // The user's downloads folder (the XDG one), where saved pictures go.
    virtual QString downloads() const { return {}; }
};

}  // namespace mirrow::platform
