#pragma once

#include <QMainWindow>
#include <memory>

#include "engine.h"

namespace mirrow::engine {
class BinaryMessenger;
class EngineView;
class PluginRegistry;
}

namespace mirrow::host {

// The one window: it holds the engine view the app draws into and registers the plug-ins.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Creates the engine view, registers the plug-ins and runs the app. False when the app cannot load.
    bool awakeFromNib(const QStringList &arguments, QString *errorText);

    engine::Engine &engine() { return m_engine; }

private:
    std::unique_ptr<engine::BinaryMessenger> m_messenger;
    std::unique_ptr<engine::PluginRegistry> m_plugins;
    engine::Engine m_engine;
};

}  // namespace mirrow::host
