#include "reply/safety.h"

#include "reply/rule_brain.h"

namespace zv {

namespace {

// The safety groups are told apart by their rank and place in the pack: the
// first group answers acts done or under way, the others by what they read.
SafetyTier tierOf(const SpeechPack& pack, const SpeechPackEntry& entry) {
  if (&entry == &pack.mappings.front()) return SafetyTier::acute;
  switch (entry.rank) {
    case 98: return SafetyTier::harm_to_others;
    case 97: return SafetyTier::abuse;
    case kSafetyRank: return SafetyTier::risk_word;
    default: return SafetyTier::crisis;
  }
}

}  // namespace

SafetyVerdict safetyVerdict(const SpeechPack& pack, std::string_view folded) {
  if (!answersForSafety(pack, folded)) return {};
  const SpeechPackEntry* entry = answeringEntry(pack, folded);
  return {tierOf(pack, *entry), entry};
}

}  // namespace zv
