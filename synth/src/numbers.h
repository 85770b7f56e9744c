// Reading digits aloud: cardinals, ordinals, years, dates, times, money,
// fractions, decimals and telephone-style groups.
#pragma once

#include <cstdint>

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// The value of a count-prefixed digit string modulo 65,536; 0 when it is
// empty or holds anything but the digits 0..9.
std::uint16_t digitStringValue(const CountedBuffer& digits);

// readNumberToken and speakNumber are declared in front_hooks.h.
