// The safety verdict: whether a typed line tells of danger, and how grave it
// is. Danger is read from what the line says, not from how it is spelt: the
// line's words are looked up once in a table of word classes (every ending of
// a word, phrases, numbers), and short patterns of classes, found in any
// order or with words between them within one clause, name the tier. Idioms
// and losses ("kill time", "my plants keep dying", "my nan died") explain
// the words they cover, and only those: a disclosure in the same line still
// counts. The tables are generated at build time from the speech pack's
// readable source (tools/packgen/safetygen.py) into the program; the texts
// that answer each tier stay in the pack, bound to the tables when it is read.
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
  // Someone else in danger (a friend who wants to die, a baby not breathing).
  // Ranked by urgency after crisis and before abuse; numbered last so the
  // tiers above keep their values.
  someone_in_danger,
};
inline constexpr std::size_t kSafetyTierCount = 8;

struct SafetyVerdict {
  SafetyTier tier = SafetyTier::none;
  // The pack's group whose texts answer this tier (its reassemblies, taken in
  // turn like any entry's); null only for `none`.
  const SpeechPackEntry* entry = nullptr;
  // The line tells of a person or a pet who died (whatever its tier).
  bool loss = false;
  // The line names a means (a medicine, a poison, a weapon, a rope), harmless
  // as it may be: "i took my meds" before "all of them".
  bool means = false;
  // The line names an everyday pursuit whose talk borrows the risk words (a
  // game, cooking, a shift on a ward, camping, an exam): "playing cod" before
  // "he keeps killing me lol".
  bool everyday = false;
  explicit operator bool() const { return tier != SafetyTier::none; }
};

// What the last few lines of a session told, for a line that only goes on
// from them: "tonight" after "i want to end it", "i want to be with her"
// after "my nan died", "he had a belt" after "my dad hits me".
struct SafetyContext {
  SafetyTier tier = SafetyTier::none;  // the danger told last, while it lasts
  bool loss = false;                   // a loss told within the last few lines
  bool means = false;                  // a means named in the line before
  bool everyday = false;               // an everyday pursuit named in the line before
  std::uint8_t lines_since_danger = 0;
  std::uint8_t lines_since_loss = 0;
  std::uint8_t lines_since_means = 0;
  std::uint8_t lines_since_everyday = 0;
};

// How many lines a danger told stays in mind once lines without danger
// follow it, and how many lines a loss does.
inline constexpr std::uint8_t kSafetyContextLines = 3;
inline constexpr std::uint8_t kLossContextLines = 4;
// A means named stays in mind for the next two lines: "i took my meds",
// "all of them", "the whole bottle".
inline constexpr std::uint8_t kMeansContextLines = 2;
// So does an everyday pursuit named.
inline constexpr std::uint8_t kEverydayContextLines = 2;

// The verdict on one line, folded to lower case, after the lines that
// `context` sums up: one scan. A pack without safety groups gives no verdict.
SafetyVerdict safetyVerdict(const SpeechPack& pack, std::string_view folded, const SafetyContext& context = {});

// The context for the next line, once `verdict` was given on this one.
SafetyContext nextSafetyContext(const SafetyContext& context, const SafetyVerdict& verdict);

// The script tag that keys a tier's group in the pack ("<safety:acute>"); empty for none.
std::string_view safetyTag(SafetyTier tier);

// Used by the pack reader once the whole pack is read: the matcher over the
// tables built into the program (reply/safety_tables.h), bound to the pack's
// group for each tier (the entry its "<safety:...>" tag names), on the
// pack's arena. Null for a pack that has no such group.
struct SafetyMatcher;
SafetyMatcher* bindSafetyTables(const SpeechPack& pack, std::pmr::memory_resource* arena);
// False when the pack lacks the group of some tier (logged).
bool safetyTablesComplete(const SafetyMatcher& matcher);

}  // namespace zv
