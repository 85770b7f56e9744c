// libFuzzer target: any bytes as a speech pack. A failed read keeps nothing;
// a pack that passes the load checks must then survive the rule brain and
// the round-robin picker on any line without reading out of bounds, with
// every cursor kept below its entry's number of texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "reply/round_robin.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"

namespace {

void checkCursors(const zv::SpeechPack& pack) {
  for (const auto* list : {&pack.actions, &pack.mappings})
    for (const auto& e : *list)
      if (!e.reassemblies.empty() && e.roundRobin >= e.reassemblies.size()) std::abort();
}

void exercise(zv::SpeechPack& pack, std::string_view input, zv::CheckingAllocator& mem) {
  auto index = zv::buildKeywordIndex(pack, &mem);
  if (!index.ok()) std::abort();
  zv::MemoryRing ring;
  zv::Arena arena(&mem);
  // Lines made of the pack's own keywords reach deep into the scan and echo.
  std::string lines[] = {std::string(input.substr(0, 400)), "i am sure my friends hate you, really!", ""};
  for (const auto& e : pack.mappings)
    for (std::string_view k : e.keywords) lines[2].append(k).append(" you and me ");
  lines[2].resize(lines[2].size() < 400 ? lines[2].size() : 400);
  for (const std::string& line : lines) {
    arena.reset();
    auto r = zv::reassembleWith(pack, ring, line, &arena);
    if (!r.ok()) std::abort();
    checkCursors(pack);
  }
  for (std::string_view tag : zv::kRequiredTags) {
    std::string_view text = zv::pickRoundRobin(*index, ring, tag);
    (void)text;
    checkCursors(pack);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zv::CheckingAllocator mem;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    auto pack = zv::parseSpeechPack(input, &mem);
    if (pack.ok() && zv::validateSpeechPack(*pack).ok()) exercise(*pack, input, mem);
  }
  if (mem.liveCount() != 0) std::abort();  // nothing partial survives, nothing leaks
  return 0;
}
