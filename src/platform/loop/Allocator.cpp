#include "platform/loop/Allocator.h"

#include <malloc.h>

namespace platform {

void tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
    // Where the allocator's own sliding limits stop: 32 MB on a 64-bit
    // system, and twice that for the free top of a heap. Setting them
    // also stops the sliding.
    constexpr int kLargestHeapBlock = 4 * 1024 * 1024 * static_cast<int>(sizeof(long));
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
#endif
}

}  // namespace platform
