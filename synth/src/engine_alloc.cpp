#include "synth/src/engine_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kMappedThreshold = 65536;
constexpr unsigned char kUndefinedFill = 0xAA;
constexpr std::size_t kPage = 4096;
// A mapped block starts with a header that records its mapped length, so a
// block taken from the cache can be larger than the size asked for.
constexpr std::size_t kHeader = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::atomic<std::int64_t> g_live_bytes{0};
std::atomic<std::int64_t> g_allocations_left{-1};

bool injectedFailure() {
  std::int64_t left = g_allocations_left.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return true;
    if (g_allocations_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return false;
}

// Unmapping a block makes the system flush address translations on every
// processor, which costs more than speaking a short reply. Released mappings
// are therefore kept in a small cache and handed out again: every engineSay
// call grows its sample list through the same sizes.
class MappingCache {
 public:
  // A cached mapping of at least `length` bytes, or null.
  void* take(std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    int best = -1;
    for (int i = 0; i < count_; ++i) {
      if (slots_[i].length >= length && slots_[i].length <= 2 * length &&
          (best < 0 || slots_[i].length < slots_[best].length)) {
        best = i;
      }
    }
    if (best < 0) return nullptr;
    void* base = slots_[best].base;
    cached_bytes_ -= slots_[best].length;
    slots_[best] = slots_[--count_];
    return base;
  }

  // Keeps the mapping, or returns false when it should be unmapped.
  bool keep(void* base, std::size_t length) {
    if (length > kLargestCached) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kSlots || cached_bytes_ + length > kCachedLimit) return false;
    slots_[count_++] = Slot{base, length};
    cached_bytes_ += length;
    return true;
  }

 private:
  static constexpr int kSlots = 16;
  static constexpr std::size_t kLargestCached = std::size_t{16} << 20;
  static constexpr std::size_t kCachedLimit = std::size_t{48} << 20;
  struct Slot {
    void* base;
    std::size_t length;
  };
  std::mutex mutex_;
  Slot slots_[kSlots];
  int count_ = 0;
  std::size_t cached_bytes_ = 0;
};

MappingCache g_mappings;

void* allocateMapped(std::size_t size) {
  if (size > SIZE_MAX - kHeader - kPage) return nullptr;
  std::size_t length = (size + kHeader + kPage - 1) / kPage * kPage;
  void* base = g_mappings.take(length);
  if (base == nullptr) {
    base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    // Long texts make sample lists of many megabytes; large pages spare most
    // of the page faults of filling them.
    if (length >= kHugePage) madvise(base, length, MADV_HUGEPAGE);
    std::memcpy(base, &length, sizeof length);
  }
  return static_cast<unsigned char*>(base) + kHeader;
}

void releaseMapped(void* block) {
  void* base = static_cast<unsigned char*>(block) - kHeader;
  std::size_t length;
  std::memcpy(&length, base, sizeof length);
  if (!g_mappings.keep(base, length)) munmap(base, length);
}

// Gives the pages past `new_size` back to the system when there are many of
// them. A short tail stays mapped: unmapping costs more than it saves, and a
// block of the full length goes back into the mapping cache to be reused.
void shrinkMapped(void* block, std::size_t new_size) {
  constexpr std::size_t kLargestKeptTail = 2 * kHugePage;
  void* base = static_cast<unsigned char*>(block) - kHeader;
  std::size_t length;
  std::memcpy(&length, base, sizeof length);
  std::size_t kept = (new_size + kHeader + kHugePage - 1) / kHugePage * kHugePage;
  if (kept + kLargestKeptTail > length) return;
  munmap(static_cast<unsigned char*>(base) + kept, length - kept);
  std::memcpy(base, &kept, sizeof kept);
}

void* allocateFor(void*, std::size_t size) { return libraryAllocate(size); }
void releaseFor(void*, void* block, std::size_t size) { libraryRelease(block, size); }

const SynthAllocator kAllocator{allocateFor, releaseFor, nullptr};

}  // namespace

void* libraryAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (injectedFailure()) return nullptr;
  void* block;
  if (size > kMappedThreshold) {
    // Large blocks (sample lists of minutes of speech among them) are not
    // filled: that would cost more than the speech.
    block = allocateMapped(size);
    if (block == nullptr) return nullptr;
  } else {
    block = std::malloc(size);
    if (block == nullptr) return nullptr;
    std::memset(block, kUndefinedFill, size);
  }
  g_live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return block;
}

void libraryRelease(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  if (size > kMappedThreshold) {
    releaseMapped(block);
    return;
  }
  std::memset(block, kUndefinedFill, size);
  std::free(block);
}

void* libraryShrink(void* block, std::size_t size, std::size_t new_size) {
  if (size == 0) size = 1;
  if (new_size == 0) new_size = 1;
  if (new_size >= size) return block;
  if (size > kMappedThreshold && new_size <= kMappedThreshold) {
    // A small block lives on the heap, where libraryRelease will look for it.
    void* moved = libraryAllocate(new_size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, new_size);
    libraryRelease(block, size);
    return moved;
  }
  if (size > kMappedThreshold) {
    shrinkMapped(block, new_size);
  } else {
    std::memset(static_cast<unsigned char*>(block) + new_size, kUndefinedFill, size - new_size);
  }
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(size - new_size), std::memory_order_relaxed);
  return block;
}

std::size_t libraryPrefault(void* block, std::size_t size, std::size_t from, std::size_t to) {
  if (size <= kMappedThreshold || from >= to) return std::max(from, to);
  auto start = reinterpret_cast<std::uintptr_t>(block);
  std::uintptr_t end = start + size;
  std::uintptr_t first = (start + from) & ~std::uintptr_t{kPage - 1};
  std::uintptr_t last = std::min(((start + to) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1}, end);
  last = (last + kPage - 1) & ~std::uintptr_t{kPage - 1};  // the mapping runs to a whole page
#ifdef MADV_POPULATE_WRITE
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
  return std::max<std::size_t>(to, std::min<std::uintptr_t>(last, end) - start);
}

const SynthAllocator* libraryAllocator() { return &kAllocator; }

std::int64_t libraryLiveBytes() { return g_live_bytes.load(std::memory_order_relaxed); }

void libraryFailAfter(std::int64_t allocations) {
  g_allocations_left.store(allocations, std::memory_order_relaxed);
}
