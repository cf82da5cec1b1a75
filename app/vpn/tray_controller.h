#pragma once

namespace mirrow::app {

// The tray icon and its menu, following the connection's state.
class TrayController {
public:
    void setUpTray();
    bool isSetUp() const { return m_setUp; }

private:
    bool m_setUp = false;
};

}  // namespace mirrow::app
