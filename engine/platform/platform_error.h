#pragma once

#include <QString>
#include <stdexcept>

namespace mirrow::platform {

// A platform facility failed or is missing.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace mirrow::platform
