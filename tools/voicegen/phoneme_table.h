// The phonemes of the voice in code order: their notation and the recorded
// phone that speaks them.
#pragma once

inline constexpr int kPhonemeCount = 43;  // codes 1..43; 0 is the pause

// The phoneme codes by name, in the table's order.
namespace ph {
enum Code : int {
  pause, IH, IX, EH, AE, AH, AX, AA, UH, OW, AO, P, PX, T, TX, DX, K, KX, B, D, G, F,
  TH, S, SH, V, DH, Z, ZH, L, M, N, NG, Y, H, R, W, AY, EY, IY, UW, OY, AW, ER
};
}  // namespace ph
static_assert(ph::ER == kPhonemeCount);

struct PhonemeEntry {
  const char* name;      // phoneme notation
  const char* recorded;  // phone name in the diphone database
};

// Index by phoneme code 0..43 (0, the pause, has no notation).
const PhonemeEntry& phonemeEntry(int code);
