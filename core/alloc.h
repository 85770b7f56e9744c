// The checking allocator that owns everything the application allocates, and
// the reply arena on top of it.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zv {

// Detects double frees and frees with the wrong size or alignment (both are
// fatal, exit status 3) and keeps every live allocation for the leak check.
class CheckingAllocator final : public std::pmr::memory_resource {
 public:
  CheckingAllocator() = default;
  ~CheckingAllocator() override = default;

  std::size_t liveCount() const;
  std::size_t liveBytes() const;

  // Reports each live allocation on standard error. Returns the count.
  std::size_t reportLeaks() const;
  // reportLeaks, then ends the program with "LEAK'S WERE FOUND!" if any.
  void leakCheck() const;

 private:
  struct Block {
    std::size_t size;
    std::size_t align;
  };
  void* do_allocate(std::size_t bytes, std::size_t align) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }

  mutable std::mutex mu_;
  std::unordered_map<void*, Block> live_;
};

// The one process-wide checking allocator.
CheckingAllocator& gpa();

// An arena on an upstream allocator. reset() frees every allocation at once
// but keeps the chunks for reuse; deinit() gives the chunks back.
class Arena final : public std::pmr::memory_resource {
 public:
  explicit Arena(std::pmr::memory_resource* upstream) : up_(upstream) {}
  ~Arena() override { deinit(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void reset();
  void deinit();
  std::size_t capacity() const;  // bytes held in chunks
  std::size_t used() const;

 private:
  struct Chunk {
    std::byte* data;
    std::size_t size;
  };
  void* do_allocate(std::size_t bytes, std::size_t align) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }

  std::pmr::memory_resource* up_;
  std::vector<Chunk> chunks_;  // bookkeeping on the system heap, not counted
  std::size_t current_ = 0;    // index of the chunk being filled
  std::size_t offset_ = 0;     // bytes used in that chunk
};

}  // namespace zv

namespace zv {

// Keeps large freed blocks in the process heap instead of handing them back
// to the system, so the audio buffers of each reply reuse warm pages rather
// than faulting in fresh ones. Call once at start-up.
void keepFreedMemoryInHeap();

}  // namespace zv
