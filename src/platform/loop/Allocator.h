#pragma once

namespace platform {

// Sets up the C library's allocator the way the application runs with;
// called once, early (Application::launch does). Safe to call again.
//
// The allocator keeps small freed blocks in "fast" lists and merges them
// with their neighbours only when a large block is asked for. A portal page
// of many thousand inputs frees hundreds of thousands of small blocks at
// once, and the next large request then walks all of them, cold: the read
// of a large form cost half as much again per input as a small one. Freed
// blocks merged as they are freed cost the same per block at any size; the
// per-thread caches still serve the common small requests.
void tuneAllocator();

}  // namespace platform
