#pragma once

namespace mirrow::app {

// Where the check that an up tunnel carries traffic stands. The numbers are what analytics and the log
// attributes record as "connected".
enum class Verification { Failed = -1, Pending = 0, Verified = 1 };

}  // namespace mirrow::app
