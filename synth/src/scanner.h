// The text scanner: reads a chunk token by token and writes phoneme text for
// blanks, symbols, punctuation, quotes and the end of a voice run; words and
// numbers go to front_hooks.h, "<" to the inline commands (commands.h).
#pragma once

#include <cstdint>

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// The byte as the scanner sees it: control bytes and blanks become a blank,
// a..z become capitals; everything else stays.
std::uint8_t normaliseChar(std::uint8_t c);

// Reads the byte at input_pos into current_char (normalised; 0 past the end
// of the chunk), clearing word_all_caps for a lower-case letter, and advances
// input_pos by one.
void nextInputChar(FrontEndMachine& m);

// Steps input_pos back by one and makes the byte there current_char again
// (normalised as nextInputChar does), so it is read once more.
void unreadChar(FrontEndMachine& m);

// Fills dest with current_char and the following characters of `cls`, at most
// 120 of them; sets word_has_vowel for A, E, I, O, U and Y. Returns
// RangeError only if dest would pass 255 characters.
SynthError readToken(FrontEndMachine& m, CountedBuffer& dest, const CharClass& cls);

// Reads one token starting at current_char and appends its phoneme text.
SynthError translateText(FrontEndMachine& m);

// Closes the innermost voice run (">>"): pops the voice stack and writes the
// restored pitch, volume, speed, F/M and tone.
SynthError popVoice(FrontEndMachine& m);
