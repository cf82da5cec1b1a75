#pragma once

#include <QString>

namespace mirrow::app {

// A byte count in 1024-based units, rounded to a whole number (halves up): 0 gives "0 B", 1536 gives
// "2 KB", 1048575 gives "1 MB". Fractions of a byte are dropped; counts below one byte give "0 B" and
// counts beyond the largest unit stay in "YB".
QString formatByteSize(double bytes);

}  // namespace mirrow::app
