#include "tools/voicegen/diphone_signal.h"

#include <algorithm>
#include <cmath>


namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPassBandEnd = 3950.0;  // Hz, below half of our rate (4237 Hz)
constexpr double kPreEmphasis = 0.75;

// Each frame's filter runs from halfway after the previous mark to halfway
// before the next one.
std::vector<std::size_t> frameSpans(const std::vector<double>& marks, std::size_t length) {
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < marks.size(); ++k)
    starts.push_back(std::min(length, static_cast<std::size_t>(std::max(0.0, 0.5 * (marks[k - 1] + marks[k])))));
  starts.push_back(length);
  return starts;
}

std::vector<double> lpcSynthesis(const DiphoneRecording& r) {
  std::size_t n = r.residual.size();
  std::vector<double> out(n, 0.0);
  std::vector<std::size_t> spans = frameSpans(r.marks, n);
  for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
    const std::vector<double>& a = r.coefficients[k];
    for (std::size_t i = spans[k]; i < spans[k + 1]; ++i) {
      double y = r.residual[i];
      for (std::size_t j = 0; j < a.size() && j < i; ++j) y += a[j] * out[i - 1 - j];
      out[i] = y;
    }
  }
  return out;
}

double blackman(double x) {  // x in -1..1
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2 * kPi * x);
}

// Raises the upper formants and the consonants' noise against the vowels'
// low frequencies before the samples are cut to 8 bits: their quantisation
// noise then lies further below them. A listener's cepstral mean takes the
// tilt out again.
std::vector<double> preEmphasis(const std::vector<double>& x) {
  std::vector<double> y(x.size());
  double prev = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    y[i] = x[i] - kPreEmphasis * prev;
    prev = x[i];
  }
  return y;
}

}  // namespace

Resampler::Resampler(double from_rate, double to_rate)
    : from_rate_(from_rate), to_rate_(to_rate), taps_(static_cast<std::size_t>(kPhases) * kTaps) {
  double cutoff = kPassBandEnd / from_rate;  // cycles per input sample
  for (int ph = 0; ph < kPhases; ++ph)
    for (int t = 0; t < kTaps; ++t) {
      double x = t - kHalfTaps + 1 - double(ph) / kPhases;  // input index minus the output's position
      double sinc = x == 0.0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * x) / (kPi * x);
      taps_[static_cast<std::size_t>(ph * kTaps + t)] = std::fabs(x) >= kHalfTaps ? 0.0 : sinc * blackman(x / kHalfTaps);
    }
}

std::vector<double> Resampler::run(const std::vector<double>& in) const {
  std::size_t count = static_cast<std::size_t>(std::floor(in.size() * to_rate_ / from_rate_));
  std::vector<double> out(count, 0.0);
  long size = static_cast<long>(in.size());
  for (std::size_t j = 0; j < count; ++j) {
    double centre = j * from_rate_ / to_rate_;
    long whole = static_cast<long>(std::floor(centre));
    long ph = std::lround((centre - whole) * kPhases);
    if (ph == kPhases) {
      ph = 0;
      whole += 1;
    }
    const double* taps = &taps_[static_cast<std::size_t>(ph * kTaps)];
    double sum = 0.0;
    for (int t = 0; t < kTaps; ++t) {
      long i = whole - kHalfTaps + 1 + t;
      if (i >= 0 && i < size) sum += in[static_cast<std::size_t>(i)] * taps[t];
    }
    out[j] = sum;
  }
  return out;
}

DiphoneSpeech resynthesize(const DiphoneRecording& recording, const Resampler& resampler) {
  DiphoneSpeech out;
  double ratio = kSampleRate / recording.sample_rate;
  out.samples = preEmphasis(resampler.run(lpcSynthesis(recording)));
  for (double m : recording.marks) out.marks.push_back(m * ratio);
  out.boundary = recording.boundary;
  return out;
}
