#include "reply/brains.h"

#include <cstring>
#include <new>

#include "reply/ollama.h"

namespace zv {

const BrainFn brains[kBrainCount] = {reassemble, ollamaReply};

Result<std::string_view> copyText(std::pmr::memory_resource* alloc, std::string_view text) {
  if (text.empty()) return std::string_view();
  try {
    char* p = static_cast<char*>(alloc->allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return std::string_view(p, text.size());
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

bool equalFolded(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace zv
