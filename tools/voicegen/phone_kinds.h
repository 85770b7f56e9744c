// The kinds of sound the phonemes are. How much of a phone the voice keeps,
// how loud it is made and whether its noise is raised all follow its kind.
#pragma once

enum class Kind { pause, reduced, vowel, sonorant, fricative, stop, aspirate };

// By phoneme code. A phoneme is of the kind of the recorded phone that
// speaks it: IX is a vowel like ih, PX a stop like p, the flap DX a stop like d.
Kind kindOf(int code);

bool isVowel(Kind k);
bool isConsonant(Kind k);
