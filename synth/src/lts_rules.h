// The letter-to-sound rule set as the matcher reads it: packed rule lists, a
// symbol table, character properties and the greedy flags of "#". The English
// set is compiled from synth/rules/english.rules at build time (tools/rulegen)
// into the library target synth_rules, which defines englishRules().
//
// A rule is stored as: a length byte (the next rule starts that many bytes on,
// counted from the length byte), the match text (the letters after the
// current one), a marker, the left context nearest letter first, a marker,
// the right context, a marker, the output phoneme text and a marker. Bytes
// below kRuleSymbolCount are symbols, turned into characters by `symbols`;
// every byte from kRuleSymbolCount up is a marker.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kRuleSymbolCount = 62;
inline constexpr std::uint8_t kRuleMarker = 0xff;

// Bits of char_properties. kPropClass marks a context-class symbol; the others
// are the letter properties that the classes test.
enum CharProperty : std::uint8_t {
  kPropConsonant = 0x01,
  kPropSibilant = 0x02,
  kPropAtClass = 0x04,  // consonants after which a long U loses its glide
  kPropVoiced = 0x08,
  kPropVowel = 0x10,
  kPropFront = 0x20,
  kPropClass = 0x80,
};

struct RuleSet {
  const std::uint8_t* image;
  std::size_t image_size;
  // Where the list of each letter A..Z begins in image.
  std::uint16_t rule_index[26];
  // The character of each stored symbol byte.
  char symbols[kRuleSymbolCount];
  std::uint8_t char_properties[256];
  // For each stored byte that may follow "#": whether "#" takes a whole run
  // of vowels at once in front of it.
  std::uint8_t greedy_flags[256];
};

// The English rule set (defined by the generated code of target synth_rules).
const RuleSet& englishRules();
