#include "reply/round_robin.h"

namespace zv {

std::string_view pickRoundRobin(const KeywordIndex& index, const MemoryRing& ring,
                                std::string_view tag) {
  SpeechPackEntry* e = index.lookup(tag);
  // The load check makes these impossible for the run's pack; answer with an
  // empty text (nothing shown or spoken) rather than read out of bounds.
  if (e == nullptr || e->reassemblies.empty()) return {};
  const std::uint64_t n = e->reassemblies.size();
  if (e->roundRobin >= n) e->roundRobin = 0;
  auto takeAndAdvance = [&] {
    std::string_view t = e->reassemblies[e->roundRobin];
    e->roundRobin = e->roundRobin + 1 == n ? 0 : e->roundRobin + 1;
    return t;
  };
  // Texts asking for a remembered phrase wait until the ring holds one.
  for (std::uint64_t turn = 0; turn < n; ++turn) {
    std::string_view t = takeAndAdvance();
    if (ring.count > 0 || t.empty() || t.find('@') == std::string_view::npos) return t;
  }
  // Every text holds "@": the cursor is back where the call began.
  return takeAndAdvance();
}

void resetReplyCursors(SpeechPack& pack) {
  for (auto* list : {&pack.actions, &pack.mappings})
    for (SpeechPackEntry& e : *list) e.roundRobin = 0;
}

}  // namespace zv
