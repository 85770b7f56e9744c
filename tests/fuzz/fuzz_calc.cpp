// libFuzzer target: any bytes as a calculator expression. The reply must be
// one of the two failure texts or a sentence with " EQUALS TO ", and nothing
// may read outside the input or overflow the token array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <string_view>

#include "core/alloc.h"
#include "app/src/calc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zv::Arena arena(std::pmr::new_delete_resource());
  arena.reset();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zv::Result<std::string_view> reply = zv::calcReply(text, arena);
  if (!reply.ok()) std::abort();
  std::string_view r = *reply;
  bool fixed = r == zv::calc_bad_equation || r == zv::calc_brackets_too_complex;
  if (!fixed && r.find(" EQUALS TO ") == std::string_view::npos) std::abort();
  return 0;
}
