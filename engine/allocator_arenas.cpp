/*
 * Caps glibc's malloc at two arenas; with any other C library the body is empty.
 */
#include "allocator_arenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirrow::engine {

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace mirrow::engine
