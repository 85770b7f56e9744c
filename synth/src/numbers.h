// Reading digits aloud: cardinals, ordinals, years, dates, times, money,
// fractions, decimals and telephone-style groups.
#pragma once

#include <cstdint>
#include <string_view>

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// The value of a count-prefixed digit string modulo 65,536; 0 when it is
// empty or holds anything but the digits 0..9.
std::uint16_t digitStringValue(const CountedBuffer& digits);

// Appends the word of one digit of a number read digit by digit. Such a
// number has no length limit: once the overflow buffer is nearly full, what
// the pass holds is spoken first and a new pass begins (flushPass), so a
// digit run of any length is read whole.
SynthError appendDigitWord(FrontEndMachine& m, std::string_view word);

// readNumberToken and speakNumber are declared in front_hooks.h.
