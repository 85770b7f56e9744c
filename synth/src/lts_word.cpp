// The word branch of the scanner: read the word, then spell it or pronounce
// it with the letter-to-sound rules.
#include <cstring>

#include "synth/src/front_hooks.h"
#include "synth/src/lts.h"
#include "synth/src/scanner.h"
#include "synth/src/spell.h"

namespace {

constexpr CharClass kWordClass = makeCharClass("AZ''..");

bool isWordPunctuation(std::uint8_t c) { return c == '\'' || c == '.'; }

// Trailing apostrophes and periods go back to the input, where the scanner
// reads them as symbols.
void giveBackTrailingPunctuation(FrontEndMachine& m) {
  CountedBuffer& w = m.word_window;
  while (w.count() > 0 && isWordPunctuation(w.last())) {
    w.bytes[0] = static_cast<std::uint8_t>(w.count() - 1);
    unreadChar(m);
  }
}

// In a text with lower case, a word typed all in capitals is an abbreviation
// and is spelled; in an all-capital text every word with a vowel is said.
// A word with no vowel is spelled unless lower case shows it is a word.
bool pronounce(const FrontEndMachine& m) {
  int n = m.word_window.count();
  if ((n == 1 || !m.chunkHasLower()) && m.wordHasVowel()) return true;
  return n >= 2 && !m.wordAllCaps();
}

}  // namespace

SynthError readWord(FrontEndMachine& m) {
  m.setScanState(ScanState::word);
  m.setWordHasVowel(0);
  SynthError e = readToken(m, m.word_window, kWordClass);
  if (e != SynthError::ok) return e;
  const CountedBuffer& w = m.word_window;
  if (w.count() == 1 && w.at(1) == 'Y') m.setWordHasVowel(0);  // a lone Y is spelled
  giveBackTrailingPunctuation(m);
  m.setMoneyFlag(0);
  return pronounce(m) ? applyLetterRules(m) : spellWord(m);
}

SynthError applyLetterRules(FrontEndMachine& m) {
  CountedBuffer& w = m.word_window;
  int n = w.count();
  int after = m.peek();
  std::uint8_t next = after < 0 ? ' ' : static_cast<std::uint8_t>(after);
  if (next >= 'a' && next <= 'z') next = static_cast<std::uint8_t>(next - 'a' + 'A');
  w.bytes[0] = ' ';
  w.bytes[n + 1] = ' ';
  w.bytes[n + 2] = next;
  std::memset(w.bytes + n + 3, ' ', static_cast<std::size_t>(256 - (n + 3)));
  CountedBuffer rule_output;
  rule_output.clear();
  SynthError e = matchLetterRules(englishRules(), w, n, rule_output);
  w.bytes[0] = static_cast<std::uint8_t>(n);
  if (e != SynthError::ok) return e;
  return appendPhonemes(m, rule_output.text());
}
