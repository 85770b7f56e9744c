/*
 * Backs the checking allocator with aligned_alloc and a mutex-guarded map of live blocks, each
 * stored with its requested size and raised alignment, so frees are matched against it and what
 * remains is reported as a leak. The arena hands out memory by moving forward through chunks taken
 * from its upstream resource; reset rewinds to the first chunk, and deinit returns all chunks.
 */
#include "core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "core/log.h"

namespace zv {

CheckingAllocator& gpa() {
  // Never destroyed: threads that outlive main may still free into it.
  static CheckingAllocator* instance = new CheckingAllocator();
  return *instance;
}

void* CheckingAllocator::do_allocate(std::size_t bytes, std::size_t align) {
  // Alignments below max_align_t are raised here and in do_deallocate alike, so the recorded
  // alignment and the freed one compare equal.
  if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
  // aligned_alloc takes a size that is a multiple of the alignment: 10 bytes at alignment 16
  // become 16, and zero bytes become one alignment unit, while the map keeps 10.
  std::size_t rounded = (bytes + align - 1) / align * align;
  if (rounded == 0) rounded = align;
  void* p = std::aligned_alloc(align, rounded);
  if (p == nullptr) throw std::bad_alloc();
  std::lock_guard<std::mutex> guard(mu_);
  live_[p] = Block{bytes, align};
  return p;
}

void CheckingAllocator::do_deallocate(void* p, std::size_t bytes, std::size_t align) {
  if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
  {
    std::lock_guard<std::mutex> guard(mu_);
    auto it = live_.find(p);
    if (it == live_.end()) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "double free detected at %p", p);
      fatal(msg);
    }
    if (it->second.size != bytes || it->second.align != align) {
      char msg[160];
      std::snprintf(msg, sizeof msg,
                    "mismatched free at %p: allocated %zu bytes aligned %zu, freed %zu bytes aligned %zu",
                    p, it->second.size, it->second.align, bytes, align);
      fatal(msg);
    }
    live_.erase(it);
  }
  std::free(p);
}

std::size_t CheckingAllocator::liveCount() const {
  std::lock_guard<std::mutex> guard(mu_);
  return live_.size();
}

std::size_t CheckingAllocator::liveBytes() const {
  std::lock_guard<std::mutex> guard(mu_);
  std::size_t total = 0;
  for (const auto& [p, b] : live_) total += b.size;
  return total;
}

std::size_t CheckingAllocator::reportLeaks() const {
  std::lock_guard<std::mutex> guard(mu_);
  for (const auto& [p, b] : live_) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "memory leaked: %zu bytes at %p", b.size, p);
    logError(msg);
  }
  return live_.size();
}

void CheckingAllocator::leakCheck() const {
  if (reportLeaks() != 0) fatal("LEAK'S WERE FOUND!");
}

// Arena --------------------------------------------------------------------

static std::size_t alignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

void* Arena::do_allocate(std::size_t bytes, std::size_t align) {
  while (current_ < chunks_.size()) {
    Chunk& c = chunks_[current_];
    auto base = reinterpret_cast<std::uintptr_t>(c.data);
    // The address, not the offset, is aligned, since chunks only carry max_align_t alignment and a
    // larger alignment can need padding.
    std::size_t start = alignUp(base + offset_, align) - base;
    if (start + bytes <= c.size) {
      offset_ = start + bytes;
      return c.data + start;
    }
    ++current_;
    offset_ = 0;
  }
  std::size_t last = chunks_.empty() ? 0 : chunks_.back().size;
  // The new chunk is the largest of 4096, twice the last chunk, and bytes plus align rounded up to
  // 4096; the extra align bytes cover padding, so the recursive call fits at once.
  std::size_t size = std::max<std::size_t>({4096, last * 2, alignUp(bytes + align, 4096)});
  auto* data = static_cast<std::byte*>(up_->allocate(size, alignof(std::max_align_t)));
  chunks_.push_back(Chunk{data, size});
  current_ = chunks_.size() - 1;
  offset_ = 0;
  return do_allocate(bytes, align);
}

void Arena::reset() {
  current_ = 0;
  offset_ = 0;
}

void Arena::deinit() {
  for (const Chunk& c : chunks_) up_->deallocate(c.data, c.size, alignof(std::max_align_t));
  chunks_.clear();
  current_ = 0;
  offset_ = 0;
}

std::size_t Arena::capacity() const {
  std::size_t total = 0;
  for (const Chunk& c : chunks_) total += c.size;
  return total;
}

std::size_t Arena::used() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < current_ && i < chunks_.size(); ++i) total += chunks_[i].size;
  return total + offset_;
}

}  // namespace zv

#include <malloc.h>

namespace zv {

void keepFreedMemoryInHeap() {
  // 64 << 20 is 64 MiB; blocks below that come from the heap rather than mmap, and the heap top is
  // trimmed only once that much is free.
  constexpr int kLarge = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, kLarge);
  mallopt(M_TRIM_THRESHOLD, kLarge);
}

}  // namespace zv
