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

}  // namespace zv
