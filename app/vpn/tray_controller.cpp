#include "tray_controller.h"

namespace mirrow::app {

void TrayController::setUpTray() { m_setUp = true; }

}  // namespace mirrow::app
