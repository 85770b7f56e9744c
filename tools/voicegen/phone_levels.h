// How loud the voice plays each period. One gain for the whole voice brings
// its loudest samples to the top of the 8 bits; on top of it each phone's
// gain brings the middle of the phone to the level of its kind, and the
// periods near a diphone's boundary are brought toward that level.
#pragma once

#include <vector>

#include "tools/voicegen/cut_diphones.h"
#include "tools/voicegen/kept_periods.h"

// Which end of a side lies toward the middle of its phone, where it meets
// the phone's steady periods.
enum class Middle { none, first, last };

class PhoneLevels {
 public:
  // Measures the voice's gain and each phone's on `recorded`.
  void measure(const CutDiphones& recorded);
  // Linear sample value to 8-bit steps.
  double voiceGain() const { return voice_gain_; }
  // The ratio that brings the end of `side` of `d`, a side of phoneme
  // `code`, to the level of the phone's middle.
  double joinRatio(const CutDiphone& d, Side side, int code, Middle middle) const;
  // The gain, on top of the voice's, of a period of phoneme `code` with
  // `neighbour` across the diphone's boundary; `join` is what joinGain gives
  // it, and its `samples` (at the voice's gain) are never clipped.
  double periodGain(int code, int neighbour, bool voiced, double join, const std::vector<double>& samples) const;

 private:
  void levelPhones(const CutDiphones& recorded);
  double edgeNoiseGain(int neighbour) const;

  double voice_gain_ = 1.0;
  std::vector<double> phone_gains_;  // by phoneme code, on top of the voice's gain
  std::vector<double> middle_levels_;  // by phoneme code: RMS of the steady periods at the voice's gain, or 0
};

// The part of a side's join ratio that period k is brought by: all of it at the
// side's middle end, least at the diphone's boundary.
double joinGain(double ratio, Side side, int k, Middle middle);
