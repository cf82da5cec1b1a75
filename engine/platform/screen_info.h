#pragma once

#include <QSize>

namespace mirrow::platform {

struct ScreenMetrics {
    QSize physicalSize;  // device pixels
    double devicePixelRatio = 1.0;
};

class ScreenInfo {
public:
    static constexpr const char *kKind = "screen";
    virtual ~ScreenInfo() = default;
    // Metrics of the engine's first view.
    virtual ScreenMetrics firstView() const = 0;
};

}  // namespace mirrow::platform
