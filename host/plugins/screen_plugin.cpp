/*
 * Reports the main window's size in physical pixels with its pixel ratio, read afresh at each
 * call.
 */
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

#include "platform/platform_registry.h"
#include "platform/screen_info.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

class WindowScreenInfo final : public platform::ScreenInfo {
public:
    explicit WindowScreenInfo(QMainWindow *window) : m_window(window) {}

    platform::ScreenMetrics firstView() const override
    {
        if (!m_window)
            return {};
        // Qt sizes are device-independent: 800 x 600 at ratio 1.5 is reported as 1200 x 900.
        const double ratio = m_window->devicePixelRatioF();
        return {m_window->size() * ratio, ratio};
    }

private:
    // Turns null when the window is destroyed, and `firstView` then returns default metrics.
    QPointer<QMainWindow> m_window;
};

}  // namespace

void registerScreenInfo(engine::PluginRegistrar *, QMainWindow *window)
{
    platform::registry().provide<platform::ScreenInfo>(std::make_shared<WindowScreenInfo>(window));
}

}  // namespace mirrow::host
