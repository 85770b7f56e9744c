// The authored acoustic targets of the voice: one record per phoneme code
// 1..43. Everything the generator renders is derived from this table and the
// transition rules in voice_build.cpp; the generated tables are never edited.
#pragma once

#include <cstdint>

inline constexpr int kPhonemeCount = 43;  // codes 1..43; 0 is the pause

enum class PhonemeKind : std::uint8_t {
  vowel,      // steady or gliding vowel (diphthongs move from start to end)
  stop,       // closure, then a burst on release
  fricative,  // frication noise, voiced or not
  nasal,      // murmur through the nose
  liquid,     // l, r
  glide,      // w, y
  aspirate,   // h: aspiration shaped by the next vowel
};

enum class Place : std::uint8_t { none, labial, dental, alveolar, palatal, velar, glottal };

// Formant frequencies and bandwidths in Hz.
struct Formants {
  double f1, f2, f3;
  double b1, b2, b3;
};

struct PhonemeTarget {
  const char* name;  // phoneme notation
  PhonemeKind kind;
  Place place;
  bool voiced;
  bool aspirated;      // voiceless stop with a long voice onset time
  Formants start;      // the sound's own targets (a diphthong's first element)
  Formants end;        // equal to start except for diphthongs
  int steady;          // periods of the steady part
  double voicing;      // glottal source level, 1 = a full vowel
  double frication;    // frication level in the steady part (fricatives) or burst level (stops)
  double fric_f;       // main frication / burst resonance, Hz (0: follows the next vowel)
  double fric_bw;
  double fric_flat;    // share of flat (unresonated) noise, 0..1
  double nasal_zero;   // anti-resonance of a nasal, Hz
};

// Index by phoneme code 1..43 (entry 0 is an unused placeholder for the pause).
const PhonemeTarget& phonemeTarget(int code);

bool isVowelLike(int code);  // vowels, liquids and glides: formant structure with voicing
bool isVowel(int code);
bool isStop(int code);
bool isFricative(int code);
bool isNasal(int code);
