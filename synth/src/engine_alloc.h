// The library's own allocator, separate from the application's. Thread-safe:
// a block may be released on another thread than the one that allocated it.
// Small blocks come from the C heap (which keeps per-thread arenas); blocks
// above 64 KiB, such as the two machine blocks, are mapped straight from the
// operating system. Fresh and released heap blocks are filled with 0xAA, a
// mark of contents that nothing may read; mapped blocks are left as the
// system gives them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/src/backend.h"  // SynthAllocator

void* libraryAllocate(std::size_t size);
// Releases a block of `size` bytes from libraryAllocate; null does nothing.
void libraryRelease(void* block, std::size_t size);

// Cuts a block of `size` bytes from libraryAllocate down to `new_size` (at
// most `size`, more than 0) and returns it, moved or not; the contents up to
// new_size are kept. Null when the move needed memory and there was none: the
// old block is then still valid and unchanged.
void* libraryShrink(void* block, std::size_t size, std::size_t new_size);

// Readies bytes [from, to) of a block of `size` bytes for writing, in steps
// of large pages, and returns how far it got (at least `to`). Writing fresh
// memory a page fault at a time costs far more than asking for the pages
// in one go. Only a hint: when the system declines, pages fault in as usual.
std::size_t libraryPrefault(void* block, std::size_t size, std::size_t from, std::size_t to);

// The same pair in the shape the back end takes it.
const SynthAllocator* libraryAllocator();

// Bytes currently allocated (for leak checks in tests and the fuzzer).
std::int64_t libraryLiveBytes();

// For tests of the out-of-memory paths: after `allocations` more successful
// allocations every further one fails, until called again with -1 (never
// fail), which is the default.
void libraryFailAfter(std::int64_t allocations);
