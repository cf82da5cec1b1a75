#include "main_window.h"

#include <QCoreApplication>

#include "app_loader.h"
#include "binary_messenger.h"
#include "engine_view.h"
#include "plugin_registry.h"
#include "plugins/plugins.h"

namespace mirrow::host {

// The window's first frame; the app sets its final size through the window-management plug-in.
constexpr QSize kInitialFrame(420, 720);

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      m_messenger(std::make_unique<engine::BinaryMessenger>()),
      m_plugins(std::make_unique<engine::PluginRegistry>(m_messenger.get()))
{
    resize(kInitialFrame);
    setWindowTitle(QStringLiteral("MirrowVPN"));
}

MainWindow::~MainWindow() = default;

bool MainWindow::awakeFromNib(const QStringList &arguments, QString *errorText)
{
    const QRect frame = geometry();
    auto *view = new engine::EngineView(this);
    setCentralWidget(view);
    setGeometry(frame);

    m_engine.messenger = m_messenger.get();
    m_engine.view = view;
    m_engine.plugins = m_plugins.get();
    registerPlugins(*m_plugins, this);

    engine::AppLoader loader(QCoreApplication::applicationDirPath());
    if (!loader.run(m_engine, arguments)) {
        if (errorText)
            *errorText = loader.errorText();
        return false;
    }
    return true;
}

}  // namespace mirrow::host
