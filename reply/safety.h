#pragma once
#include <cstdint>
#include <string_view>
#include "reply/speech_pack.h"
namespace zv {
// How grave a line is, most urgent first. Every tier but `none` is answered
// only by the pack's safety texts for that tier, whichever brain is selected.
enum class SafetyTier : std::uint8_t {
  none = 0,
  acute,           // an act done or begun, a means at hand, a time named: emergency number now
  harm_to_others,  // harm to others with a plan or a weapon: emergency number too
  crisis,          // suicidal thoughts, self-harm, hopelessness and warning signs
  abuse,           // harm done to the user
  violence,        // harm to others without plan or weapon
  risk_word,       // a risk word alone: the direct question about safety
};
struct SafetyVerdict {
  SafetyTier tier = SafetyTier::none;
  // The pack's group whose texts answer this tier (its reassemblies, taken in
  // turn like any entry's); null only for `none`.
  const SpeechPackEntry* entry = nullptr;
  explicit operator bool() const { return tier != SafetyTier::none; }
};
// The verdict on one line, folded to lower case: one scan. The matcher's
// tables are built once when the pack is loaded (held by the SpeechPack or
// beside it, e.g. `pack.safety`), not per line.
SafetyVerdict safetyVerdict(const SpeechPack& pack, std::string_view folded);
}  // namespace zv
