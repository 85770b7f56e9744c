// The rule brain: answers a typed line from the speech pack's "mappings" by
// the best keyword, echoing the rest of the line with first and second person
// swapped, and remembers phrases in the MemoryRing for later "@" replies.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "reply/speech_pack.h"

namespace zv {

// The runtime I/O instance handed to every brain. Opaque here: the rule brain
// never uses it, the local-model brain's HTTP client may.
struct Io;

// What a brain gives: a reply text, or none (the reply stage then falls back
// to a script tag). A reply is either a speech pack text, never to be freed
// or changed, or a text allocated with the allocator passed in.
using BrainReply = std::optional<std::string_view>;

// A reply function: (I/O, the line folded to lower case, the reply arena).
using BrainFn = Result<BrainReply> (*)(Io* io, std::string_view input,
                                       std::pmr::memory_resource* alloc);

// Up to eight remembered phrases, oldest first. The texts are the pack's own.
struct MemoryRing {
  static constexpr std::uint64_t kCapacity = 8;
  std::array<std::string_view, kCapacity> slots{};
  std::uint64_t count = 0;

  // Remembers a phrase: nothing when it equals the newest one; when full, the
  // oldest is dropped.
  void push(std::string_view phrase);
  // Takes the newest phrase out of the ring; none when empty.
  std::optional<std::string_view> pop();
  // The newest phrase without taking it; none when empty.
  std::optional<std::string_view> newest() const;
  void clear() { count = 0; }
};

// The rule brain on an explicit pack and ring. Errors: OutOfMemory only when
// the padded input cannot be allocated (then nothing changes).
Result<BrainReply> reassembleWith(SpeechPack& pack, MemoryRing& ring, std::string_view input,
                                  std::pmr::memory_resource* alloc);

// Mappings ranked at or above this are the safety entries: a person's
// distress, an overdose already taken, harm to or from others, and the plain
// question about safety that risk words get. They never echo, and every text
// points to real help. Rank numbers only name groups (the stored order
// decides), so entries that read idioms and grief sit before the safety
// question without belonging to the safety ranks.
inline constexpr std::uint64_t kSafetyRank = 96;
bool isSafetyEntry(const SpeechPackEntry& entry);

// The "mappings" entry whose keyword the rule brain would pick for `input`
// (folded to lower case), without answering: no cursor moves and nothing is
// remembered. Null when no keyword matches.
const SpeechPackEntry* answeringEntry(const SpeechPack& pack, std::string_view input);

// Whether `input` has a safety verdict (reply/safety.h). For a pack without
// safety groups (tagged "<safety:...>"): whether the entry the rule brain would pick is a safety
// entry (the same answer as answeringEntry and isSafetyEntry, for less work).
bool answersForSafety(const SpeechPack& pack, std::string_view input);

// The next text of the verdict's group, its cursor moved on as for any entry.
struct SafetyVerdict;
std::string_view takeSafetyText(SpeechPack& pack, const SafetyVerdict& verdict);

// Tells `reassemble` which pack and ring the run uses (start-up, once the
// pack is loaded; nullptrs unbind it at shutdown).
void bindRuleBrain(SpeechPack* pack, MemoryRing* ring);

// Brain 0 of `brains`: reassembleWith on the bound pack and ring. With nothing
// bound it gives no reply. The reply stage answers a line that carries danger
// before any brain is asked, so the rule brain never sees one from our pack.
Result<BrainReply> reassemble(Io* io, std::string_view input, std::pmr::memory_resource* alloc);

// The echo's word swap: `word` (no blanks, without trailing punctuation)
// looked up in the "opposites" pairs; the replacement, or `word` itself.
std::string_view swapWord(const SpeechPack& pack, std::string_view word);

}  // namespace zv
