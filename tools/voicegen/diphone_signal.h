// Turns a recorded diphone back into speech at the library's rate: the
// residual through the all-pole filter of each pitch-synchronous frame, then
// a band-limited change of rate from the recording's to ours.
#pragma once

#include <vector>

#include "tools/voicegen/diphone_store.h"

inline constexpr double kSampleRate = 8474.0;  // the library's rate

struct DiphoneSpeech {
  std::vector<double> samples;  // linear, at kSampleRate
  std::vector<double> marks;    // pitch marks, in samples at kSampleRate
  int boundary = 0;             // index of the first mark of the second phone
};

// Windowed-sinc rate change, the pass band ending below our Nyquist
// frequency; the filter is tabulated at fractional positions once.
class Resampler {
 public:
  Resampler(double from_rate, double to_rate);
  std::vector<double> run(const std::vector<double>& in) const;
  double fromRate() const { return from_rate_; }

 private:
  static constexpr int kPhases = 1024;
  static constexpr int kHalfTaps = 40;  // in input samples
  static constexpr int kTaps = 2 * kHalfTaps;
  double from_rate_;
  double to_rate_;
  std::vector<double> taps_;
};

// `resampler` converts from the recording's rate.
DiphoneSpeech resynthesize(const DiphoneRecording& recording, const Resampler& resampler);
