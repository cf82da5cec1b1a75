#pragma once

namespace mirrow::engine {

// Lets the C library's allocator keep two arenas for the whole process instead of one for each thread that
// allocates while another does (up to eight a core). An arena keeps the pages of what it freed wherever live
// allocations stand among them, so each worker's arena held freed memory for good: over a thousand connects
// and 3,400 page visits one worker's arena grew from 0.13 MB to 0.64 MB holding 46 KB. The main thread
// starts on one of the two and the workers share them. Call it first in main, before any thread starts. Does
// nothing where the C library is not glibc.
void limitAllocatorArenas();

}  // namespace mirrow::engine
