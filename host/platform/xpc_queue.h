#pragma once

class QThread;

namespace mirrow::host::xpc {

// The one thread on which every service connection does its I/O and calls its handlers. Started on first
// use; stopped when the application object goes away.
QThread *xpcQueue();

}  // namespace mirrow::host::xpc
