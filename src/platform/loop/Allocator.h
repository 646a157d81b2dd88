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
//
// The allocator also hands large freed blocks back to the kernel: a block
// of over 128 KB, and the free top of a heap beyond twice that, raising
// both limits only as it sees larger blocks freed. A form of fifty
// thousand inputs is read with a few blocks of megabytes (the parser's
// copies of the page, the list of the form's fields), and each read found
// them handed back by the last: it took every page of them from the
// kernel anew, a page fault each, and cost twice as much per input as a
// small form, whose blocks the heap keeps. The limits start where the
// allocator would raise them to, so a large page's room stays in the heap
// for the next.
void tuneAllocator();

}  // namespace platform
