#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <optional>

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

    // Creates the engine view, registers the platform plug-ins and the VPN and update plug-ins, and runs
    // the app. `appDir` is the bundle's executable folder (Contents/MacOS), where the app library lies and
    // from which the tunnel back-end and the helper's settings are read. False when the app cannot load.
    bool awakeFromNib(const QStringList &arguments, QString *errorText,
                      const QString &appDir = QCoreApplication::applicationDirPath());

    engine::Engine &engine() { return m_engine; }

    // Shows the window once the app has put its root view in it (at once when it has): shown empty, the
    // window would be drawn once for nothing, a blank frame before the app's first one. A start that never
    // gets there still shows its window after `kContentWaitMs`.
    void showWithContent();
    static constexpr int kContentWaitMs = 3000;

    // Whether a tray shows the program's icon now, and how the program quits; tests replace them.
    void setTrayShowsIcon(std::function<bool()> trayShowsIcon) { m_trayShowsIcon = std::move(trayShowsIcon); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

protected:
    // With a tray, closing hides the window to it. Without one a hidden window could be found again only by
    // starting the program a second time, and nothing would say how to quit: closing quits, as on any
    // desktop without a tray.
    void closeEvent(QCloseEvent *event) override;
    // The window comes back where it was hidden: mapped again, it would be placed anew by the window
    // manager, a little off each time.
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<bool()> m_trayShowsIcon;
    std::function<void()> m_quit;
    std::optional<QPoint> m_hiddenAt;

    // The two ends of the channels: the plug-ins listen on the host's, the app on its own, so both sides
    // can serve one channel name (the VPN channel carries calls both ways). They live as long as the
    // process, not the window: the app's services and the host's plug-ins hold channels on them until the
    // very end, when the process's statics go.
    engine::BinaryMessenger *m_hostMessenger;
    engine::BinaryMessenger *m_appMessenger;
    engine::PluginRegistry *m_plugins;
    engine::Engine m_engine;
};

}  // namespace mirrow::host
