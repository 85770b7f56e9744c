// A small cascade/parallel formant synthesizer that renders one pitch period
// (or one fixed-length stretch of noise) at a time, at the library's rate.
//
// Every period is rendered on its own, from silent filter state, so that any
// period can follow any other: a voiced period is one glottal pulse at its
// start and the ring of the vocal tract after it, faded to the 128 line at its
// end.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr double kSampleRate = 8474.0;

struct Resonance {
  double f = 0;
  double bw = 0;
};

struct SynthFrame {
  bool voiced = true;
  int length = 0;             // fixed-length periods: samples (voiced ones use the voice's period)
  Resonance formant[5];       // cascade F1..F5
  double voicing = 0;         // glottal pulse level (1 = a full vowel)
  double voice_bar = 0;       // low-frequency voicing alone, as heard through a closure
  double aspiration = 0;      // noise through the cascade (h, aspirated releases)
  double frication = 0;       // noise through the parallel branch
  Resonance fric;             // its main resonance
  double fric_flat = 0;       // share of flat noise in the frication, 0..1
  double burst = 0;           // transient at the start of the period, through the parallel branch
  double nasal_pole = 0;      // 0: oral
  double nasal_zero = 0;
  double gain_start = 1;      // amplitude envelope across the period
  double gain_end = 1;
  std::uint32_t seed = 1;     // noise seed: same frame and seed, same samples
};

// Renders one period: `voiced_length` samples for a voiced frame, frame.length
// otherwise. Unsigned 8-bit samples, 128 = silence.
std::vector<std::uint8_t> renderPeriod(const SynthFrame& frame, int voiced_length);
