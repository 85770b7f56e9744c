// Reading words through the scanner: spelling or rules, letter names, the
// word window and punctuation inside and after words.
#include <gtest/gtest.h>

#include <string>

#include "synth/src/lts.h"
#include "synth/src/spell.h"
#include "tests/synth_lts/scan_text.h"

namespace {

// Reads a word with the English rules alone, bypassing the scanner, so each expected reading is
// whatever those rules give; a failing status is reported, but the text written so far is still
// returned.
std::string rules(std::string_view word) {
  CountedBuffer out;
  out.clear();
  EXPECT_EQ(wordToPhonemes(englishRules(), word, out), SynthError::ok);
  return std::string(out.text());
}

// With lower case elsewhere in the chunk, NASA is spelled while Nasa and Mr go through the rules;
// a lone b or y is named, but a lone a is read by the rules.
TEST(WordReading, InTextWithLowerCaseCapitalsAreSpelled) {
  expectReadings({
      {"NASA said", "EHnEYEHsEY" + rules("SAID")},
      {"Nasa said", rules("NASA") + rules("SAID")},
      {"Mr said", rules("MR") + rules("SAID")},
      {"b said", "bIY" + rules("SAID")},
      {"y said", "wAY" + rules("SAID")},
      {"a said", rules("A") + rules("SAID")},
      {"U.S.A is", "yUW EHs EY" + rules("IS")},
      {"u.s.a is", rules("U.S.A") + rules("IS")},
  });
}

// BRR has no vowel, so it is spelled letter by letter.
TEST(WordReading, InAllCapitalTextWordsWithVowelsArePronounced) {
  expectReadings({
      {"HELLO", rules("HELLO")},
      {"NASA", rules("NASA")},
      {"BRR", "bIYAArAAr"},
      {"B", "bIY"},
      {"Y", "wAY"},
      {"A", rules("A")},
      {"I", rules("I")},
      // The lone-Y test sees the period still attached.
      {"Y.", rules("Y") + ". "},
      {"U.S.A", rules("U.S.A")},
  });
}

TEST(WordReading, LetterNames) {
  expectReadings({
      {"W", "dAHbAXlyUW "},
      {"X'S", "EHksAXz"},
      {"J'S", "jEYz"},
      {"BCDFGHJKLMNPQRSTVWXZ",
       "bIYsIYdIYEHfjIYEYCHjEYkEYEHlEHmEHnpIYkyUWAArEHstIYvIYdAHbAXlyUW EHkszIY"},
  });
}

TEST(WordReading, PossessiveAfterPunctuationLooksUpNoLetter) {
  expectReadings({
      {"X.'S", "EHks z"},
      {"X''S", "EHksz"},
  });
}

// The sentence-ending period comes back as ". " after the spelled letters, and a digit after
// letters is read as its number.
TEST(WordReading, TrailingPunctuationIsGivenBack) {
  expectReadings({
      {"BBC.", "bIYbIYsIY. "},
      {"BBC.  HELLO", "bIYbIYsIY. " + std::string(" ") + rules("HELLO")},
      {"BC5", "bIYsIYfAYv"},
  });
}

TEST(WordReading, RulesSeeTheNextWordsFirstLetter) {
  expectReadings({
      {"THE APPLE", "DHIY" + rules("APPLE")},
      {"THE CAT", "DHAX" + rules("CAT")},
  });
}

// Each W spells as eleven characters ("dAHbAXlyUW "), so 120 of them need 1320 characters of
// phoneme text.
TEST(WordReading, SpellingTooLongForOneTokenIsARangeError) {
  ScanResult r = scanText(std::string(120, 'W'));
  EXPECT_EQ(r.status, SynthError::range_error);
}

// A period between letters becomes a space: "A.B" gives "EY" + " " + "bIY".
TEST(Spelling, PlainText) {
  std::string out;
  auto append = [&out](std::string_view t) {
    out += t;
    return SynthError::ok;
  };
  EXPECT_EQ(spellText("A.B", append), SynthError::ok);
  EXPECT_EQ(out, "EY bIY");
  out.clear();
  // An apostrophe anywhere but before a final S says nothing.
  EXPECT_EQ(spellText("D'B", append), SynthError::ok);
  EXPECT_EQ(out, "dIYbIY");
  out.clear();
  // An apostrophe before a final S adds "AXz" after the letter's name "EHs".
  EXPECT_EQ(spellText("S'S", append), SynthError::ok);
  EXPECT_EQ(out, "EHsAXz");
}

}  // namespace
