#pragma once

namespace mirrow::engine {

// Qt Network and QCoro's network part are not among the libraries the program and the bundle's libApp.so
// name: loading and binding them and theirs (Kerberos, libproxy and more) took a tenth of the start, and
// nothing before the first frame needs them. Every call into them goes through a small stub
// (cmake/NetworkStubs.cmake) that loads them at its first call; the first frame loads them too, so the calls
// after it find them there. Thread-safe; false when one of them does not load.
bool loadNetworkLibraries();

}  // namespace mirrow::engine

// What a stub calls at its first call: the function `name` of those libraries, also stored in `slot` for the
// stub's later calls. Loads them first; ends the process, as the dynamic loader would, when they or the
// function cannot be found.
extern "C" void *mirrowNetworkFunction(const char *name, void **slot);
