// Spelling a word letter by letter, for abbreviations and words without a
// vowel.
#pragma once

#include <string_view>

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// The phoneme text of a letter's name, A..Z; empty for anything else. W's
// name ends in a blank (it is long enough to want a pause).
std::string_view letterName(std::uint8_t letter);

// Spells `word` (capitals with apostrophes and periods), handing each piece
// of phoneme text to `append` in order: one name per letter, a blank for a
// period; an apostrophe before a final S makes a possessive ("AX" after H, S
// and X, then "z") and ends the word. Stops at the first failing append.
template <class Append>
SynthError spellText(std::string_view word, Append&& append) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(word[i]);
    SynthError e = SynthError::ok;
    if (c == '.') {
      e = append(std::string_view(" "));
    } else if (c == '\'') {
      if (i + 2 != word.size() || word[i + 1] != 'S') continue;
      // The possessive looks at the name of the letter before the
      // apostrophe; after another apostrophe or a period there is none.
      std::string_view before = i > 0 ? letterName(static_cast<std::uint8_t>(word[i - 1])) : "";
      if (!before.empty() && (before.back() == 'H' || before.back() == 's')) e = append(std::string_view("AX"));
      if (e == SynthError::ok) e = append(std::string_view("z"));
      return e;
    } else {
      e = append(letterName(c));
    }
    if (e != SynthError::ok) return e;
  }
  return SynthError::ok;
}

// Spells the word held in the machine's word_window through appendPhonemes.
SynthError spellWord(FrontEndMachine& m);
