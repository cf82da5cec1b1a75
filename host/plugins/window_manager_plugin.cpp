/*
 * Passes the app's window requests on to the one QMainWindow. The window is not owned here, and
 * once it is gone setters do nothing, isVisible gives false and size an invalid QSize.
 */
#include <QMainWindow>
#include <QPointer>

#include "platform/platform_registry.h"
#include "platform/window_manager.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

class MainWindowManager final : public platform::WindowManager {
public:
    explicit MainWindowManager(QMainWindow *window) : m_window(window) {}

    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> setSize(QSize size) override
    {
        if (m_window)
            m_window->resize(size);
        co_return;
    }
    void setMinimumSize(QSize size) override
    {
        if (m_window)
            m_window->setMinimumSize(size);
    }
    void setMaximumSize(QSize size) override
    {
        if (m_window)
            m_window->setMaximumSize(size);
    }
    void setTitle(const QString &title) override
    {
        if (m_window)
            m_window->setWindowTitle(title);
    }
    void show() override
    {
        if (!m_window)
            return;
        // Showing alone can leave the window behind others or without focus, so it is also raised
        // and activated.
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    void hide() override
    {
        if (m_window)
            m_window->hide();
    }
    bool isVisible() const override { return m_window && m_window->isVisible(); }
    QSize size() const override { return m_window ? m_window->size() : QSize(); }

private:
    // QPointer turns null by itself when the window is destroyed, which is what the checks in each
    // method rely on.
    QPointer<QMainWindow> m_window;
};

}  // namespace

void registerWindowManager(engine::PluginRegistrar *, QMainWindow *window)
{
    platform::registry().provide<platform::WindowManager>(std::make_shared<MainWindowManager>(window));
}

}  // namespace mirrow::host
