// The phonemes of the voice in code order: their notation and the recorded
// phone that speaks them.
#pragma once

inline constexpr int kPhonemeCount = 43;  // codes 1..43; 0 is the pause

struct PhonemeEntry {
  const char* name;      // phoneme notation
  const char* recorded;  // phone name in the diphone database
};

// Index by phoneme code 0..43 (0, the pause, has no notation).
const PhonemeEntry& phonemeEntry(int code);
