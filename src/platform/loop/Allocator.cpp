#include "platform/loop/Allocator.h"

#include <malloc.h>

namespace platform {

void tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace platform
