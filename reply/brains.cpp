/*
 * Holds the brain table, in the order kModelBrain relies on, and small text helpers for the
 * brains.
 */
#include "reply/brains.h"

#include <cstring>
#include <new>

#include "reply/ollama.h"

namespace zv {

const BrainFn brains[kBrainCount] = {reassemble, ollamaReply};

Result<std::string_view> copyText(std::pmr::memory_resource* alloc, std::string_view text) {
  if (text.empty()) return std::string_view();
  // allocate reports failure by throwing, so the catch turns bad_alloc into OutOfMemory.
  try {
    char* p = static_cast<char*>(alloc->allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return std::string_view(p, text.size());
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimSet(std::string_view s, std::string_view set) {
  std::size_t b = s.find_first_not_of(set);
  // A string made only of set bytes gives an empty view; trimSet("  hi. ", " .") gives "hi".
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(set);
  return s.substr(b, e - b + 1);
}

}  // namespace zv
