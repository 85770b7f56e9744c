// Reading a word: the choice between the letter-to-sound rules and spelling,
// and the rule matcher over the word window.
#pragma once

#include <cstdint>
#include <string_view>

#include "synth/src/front_machine.h"
#include "synth/src/lts_rules.h"
#include "synth/src/synth_error.h"

// Words are cut after this many characters; the rest is read as a new word.
inline constexpr int kMaxWordLength = 120;

// Lays out the rule window in `window`: index 0 a blank, the word (capitals,
// with its inner apostrophes and periods) at 1..n, a blank at n+1, `next` (the
// byte after the word's following character) at n+2 and blanks after it.
// The word must be at most kMaxWordLength characters.
void buildRuleWindow(CountedBuffer& window, std::string_view word, std::uint8_t next);

// Runs the rules over a window laid out by buildRuleWindow for a word of n
// characters and appends the phoneme text to `out`. A left context that reaches
// before the window reads blanks. Returns range_error (with `out` holding what
// fitted) when the text would pass 255 characters.
SynthError matchLetterRules(const RuleSet& rules, const CountedBuffer& window, int n, CountedBuffer& out);

// The rule output of one word, on a fresh window (for tools and tests).
SynthError wordToPhonemes(const RuleSet& rules, std::string_view word, CountedBuffer& out);

// Pronounces the word that readWord left in the machine's word_window: lays
// out the window around it, runs the English rules and appends their output
// in one piece. The window's count is put back afterwards.
SynthError applyLetterRules(FrontEndMachine& m);
