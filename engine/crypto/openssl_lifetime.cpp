/*
 * Initialises libcrypto with the option that registers no exit handler.
 */
#include "openssl_lifetime.h"

#include <openssl/crypto.h>

namespace mirrow::engine {

void keepOpenSslUntilProcessEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace mirrow::engine
