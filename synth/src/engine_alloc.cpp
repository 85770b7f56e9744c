#include "synth/src/engine_alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kMappedThreshold = 65536;
constexpr unsigned char kUndefinedFill = 0xAA;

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

void* allocateFor(void*, std::size_t size) { return libraryAllocate(size); }
void releaseFor(void*, void* block, std::size_t size) { libraryRelease(block, size); }

const SynthAllocator kAllocator{allocateFor, releaseFor, nullptr};

}  // namespace

void* libraryAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (injectedFailure()) return nullptr;
  void* block;
  if (size > kMappedThreshold) {
    block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
  } else {
    block = std::malloc(size);
    if (block == nullptr) return nullptr;
  }
  std::memset(block, kUndefinedFill, size);
  g_live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return block;
}

void libraryRelease(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (size == 0) size = 1;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  if (size > kMappedThreshold) {
    munmap(block, size);
    return;
  }
  std::memset(block, kUndefinedFill, size);
  std::free(block);
}

const SynthAllocator* libraryAllocator() { return &kAllocator; }

std::int64_t libraryLiveBytes() { return g_live_bytes.load(std::memory_order_relaxed); }

void libraryFailAfter(std::int64_t allocations) {
  g_allocations_left.store(allocations, std::memory_order_relaxed);
}
