// Compiles letter-to-sound rules from their source notation into the packed
// form that the synthesizer's matcher reads (synth/src/lts_rules.h).
//
// Source notation, one item a line; ";" starts a comment:
//   LEFT[MATCH]RIGHT=OUTPUT      a rule; "_" stands for a blank
//   property NAME LETTERS        give LETTERS a property (consonant, sibilant,
//                                at, voiced, vowel, front)
//   greedy SYMBOLS               "#" takes a whole vowel run before these
//                                symbols; the word "end" stands for the end
//                                of the context
// The first letter of MATCH picks the list the rule belongs to; a letter's
// rules are tried in file order and the list must end with a rule that always
// matches (empty contexts, MATCH the letter alone).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "synth/src/lts_rules.h"

struct SourceRule {
  char letter;
  std::string match;   // letters after `letter`
  std::string left;    // as written (farthest first)
  std::string right;
  std::string output;
  int line;
};

struct CompiledRules {
  std::vector<std::uint8_t> image;
  RuleSet set{};  // set.image points into `image`; rebind after copying
  std::vector<SourceRule> rules;
};

// Phoneme text made only of whole sound codes: the two-capital codes, CH, WH
// and the lower-case consonants; no controls, digits or pauses.
bool isWholePhonemeText(std::string_view text);

// Compiles `source`. On failure returns false and sets `error` to
// "line N: reason".
bool compileRules(std::string_view source, CompiledRules& out, std::string& error);

// Writes the C++ source that defines englishRules() for a compiled set.
std::string emitRulesSource(const CompiledRules& rules, std::string_view origin);
