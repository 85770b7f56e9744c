// The program with one fault put in for a test: the display copy of a text
// that holds "queue fault" gets no memory, as if the worker's queue had run
// out. The link wraps the one function (ld --wrap), so everything else is
// the program as shipped.
#include <string_view>

#include "app/src/message_queue.h"

// C linkage only gives the two functions the exact symbol names the linker
// wraps; nothing calls them from C, so a C++ return type is safe here.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" {
zv::Result<zv::QueueItem> __real__ZN2zv12copyTextItemESt17basic_string_viewIcSt11char_traitsIcEE(
    std::string_view text);
zv::Result<zv::QueueItem> __wrap__ZN2zv12copyTextItemESt17basic_string_viewIcSt11char_traitsIcEE(
    std::string_view text);
}

zv::Result<zv::QueueItem> __wrap__ZN2zv12copyTextItemESt17basic_string_viewIcSt11char_traitsIcEE(
    std::string_view text) {
  if (text.find("queue fault") != std::string_view::npos ||
      text.find("QUEUE FAULT") != std::string_view::npos) {
    return zv::Error::OutOfMemory;
  }
  return __real__ZN2zv12copyTextItemESt17basic_string_viewIcSt11char_traitsIcEE(text);
}
