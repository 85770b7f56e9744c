// The word and number readers that the text scanner hands tokens to. They are
// written with the letter-to-sound rules and the number reading (lts*, spell*,
// numbers*); the scanner (scanner.h) only calls them.
#pragma once

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// The word branch: entered with current_char a capital letter A..Z. Sets
// scan_state to word, reads the word with readToken, gives back trailing
// periods and apostrophes, clears money_flag, then spells the word or applies
// the letter-to-sound rules. Returns with current_char at the first character
// it did not use; the status is that of its last appendPhonemes call.
SynthError readWord(FrontEndMachine& m);

// The number branch: entered with current_char a digit. Sets scan_state to
// number and reads the whole number token (dates, times, comma groups,
// ordinals, ranges, fractions, money, decimals, "'s"). Returns with
// current_char at the first character it did not use.
SynthError readNumberToken(FrontEndMachine& m);

// Appends the words of one count-prefixed digit string in the given mode.
// Also called by the scanner's period and parenthesis rules.
SynthError speakNumber(FrontEndMachine& m, const CountedBuffer& digits, NumberMode mode);
