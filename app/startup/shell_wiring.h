#pragma once

namespace mirrow::app {

// Connects the page frame's host buttons to the host reacquisition, and the splash road's loading overlay,
// routing scope and routing push to the kit and the tunnel.
void installShellWiring();

}  // namespace mirrow::app
