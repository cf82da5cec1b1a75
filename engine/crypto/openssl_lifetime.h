#pragma once

namespace mirrow::engine {

// Makes libcrypto keep its state until the process ends instead of freeing it from an exit handler. Threads
// the program does not own (Qt's network threads in a TLS handshake, a pool's worker) can still be running
// while the exit handlers run, and one that touches OpenSSL after its clean-up crashes the quit. Call it first
// in main, before anything else reaches OpenSSL: only the first initialisation decides.
void keepOpenSslUntilProcessEnd();

}  // namespace mirrow::engine
