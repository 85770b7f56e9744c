// The safety matcher's tables, generated at build time from the speech pack
// source (tools/packgen/safetygen.py) into kSafetyTables. Read by
// reply/safety.cpp only.
#pragma once

#include <cstdint>
#include <string_view>

#include "reply/safety.h"

namespace zv {

// One slot of the lexicon's hash table: a word or phrase (a run of `text`;
// length 0 for an empty slot), the parts it fills (a run of part_ids), and
// for a word, how many words the longest phrase that starts with it has.
struct LexiconSlot {
  std::uint32_t offset;
  std::uint16_t length;
  std::uint32_t first_part;
  std::uint16_t parts;
  std::uint8_t longest_phrase;
};

// One part of a rule: how many words may come before it (after the part
// before), and which part it is.
struct RuleStep {
  std::uint8_t gap;
  std::uint16_t part;
};

// What a rule that finds no danger does with the words it covers.
enum class Explains : std::uint8_t {
  nothing,     // a rule of a tier
  every_rule,  // an idiom: no other rule reads its words
  risk_words,  // a loss: its words are no risk word, and may still tell of danger
  no_word,     // a means named: nothing is explained, the context remembers it
  pursuit,     // an everyday pursuit named: nothing is explained, the context remembers it
};

// What a rule needs the lines before to have told, if anything.
enum class After : std::uint8_t {
  anything,
  self,   // danger to the person: an act, a crisis, a risk word
  loss,   // a person or a pet who died
  abuse,  // harm done to the person
  harm,   // harm to others, with or without a plan
  means,  // a means named (a medicine, a weapon), harmless as the line was
  everyday,  // an everyday pursuit named (a game, cooking, a shift): for idioms
  other,     // someone else in danger
};

struct SafetyRule {
  SafetyTier tier;  // none for an idiom or a loss
  Explains explains;
  After after;
  std::uint32_t first_step;
  std::uint8_t steps;
};

// Rules listed by the part they start with: the rules of part p are
// rules[from[p]] up to rules[from[p + 1]].
struct RulesByFirstPart {
  const std::uint32_t* from;
  const std::uint32_t* rules;
};

struct SafetyTables {
  std::string_view text;      // every word and phrase, end to end
  const LexiconSlot* slots;   // a power of two of them, at most half full
  const std::uint16_t* part_ids;
  const RuleStep* steps;
  const SafetyRule* rules;
  RulesByFirstPart ordinary;  // idioms and losses, tried first
  RulesByFirstPart danger;    // every tier
  std::size_t slot_count;
};

extern const SafetyTables kSafetyTables;

// The hash of the lexicon (FNV-1a, folded); the generator computes the same.
inline std::size_t lexiconHash(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace zv
