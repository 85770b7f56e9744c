#include "tools/voicegen/eight_bit_periods.h"

#include <algorithm>
#include <cmath>

#include "tools/voicegen/period_measures.h"

namespace {

constexpr int kVoicedMin = 90;      // voiced periods are padded to this length...
constexpr int kVoicedMax = 119;     // ...and cut to this one
constexpr int kFadeInSamples = 2;   // samples faded in at a voiced period's start
constexpr int kFadeOutSamples = 3;  // and out at its end, the last one to the 128 line
constexpr double kSilentRms = 0.5;  // quieter periods become silence (the quiet floor)

std::vector<std::uint8_t> quantise(const std::vector<double>& x) {
  std::vector<std::uint8_t> out;
  for (double v : x) out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(128 + v), 0L, 255L)));
  return out;
}

// A voiced period fades in over its first samples and to the 128 line at its
// end: the back end holds its last sample to lower the pitch, and ramps
// from one period's end into the next period's start.
Period voicedPeriod(std::vector<double> x) {
  if (x.size() > static_cast<std::size_t>(kVoicedMax)) x.resize(kVoicedMax);
  std::size_t n = x.size();
  for (int i = 0; i < kFadeInSamples && i < static_cast<int>(n); ++i) x[i] *= (i + 1.0) / (kFadeInSamples + 1.0);
  for (int i = 0; i < kFadeOutSamples && i < static_cast<int>(n); ++i) x[n - 1 - i] *= double(i) / kFadeOutSamples;
  if (x.size() < static_cast<std::size_t>(kVoicedMin)) x.resize(kVoicedMin, 0.0);
  return {true, quantise(x)};
}

// Noise longer than a fixed-length period holds is halved until it fits.
void appendNoise(PeriodList& out, std::vector<double> x) {
  while (x.size() > static_cast<std::size_t>(kFixedMax)) {
    std::size_t half = x.size() / 2;
    out.push_back({false, quantise(std::vector<double>(x.begin(), x.begin() + static_cast<long>(half)))});
    x.erase(x.begin(), x.begin() + static_cast<long>(half));
  }
  out.push_back({false, quantise(x)});
}

// Appends a stretch of digital silence, merged with silence before it.
void appendSilence(PeriodList& out, int length) {
  if (!out.empty() && !out.back().voiced) {
    std::vector<std::uint8_t>& prev = out.back().samples;
    int room = kFixedMax - static_cast<int>(prev.size());
    if (isSilent(prev) && room > 0) {
      int add = std::min(room, length);
      prev.insert(prev.end(), static_cast<std::size_t>(add), 128);
      length -= add;
    }
  }
  if (length >= kFixedMin) out.push_back(silence(std::min(length, kFixedMax)));
}

}  // namespace

Period silence(int length) { return {false, std::vector<std::uint8_t>(static_cast<std::size_t>(length), 128)}; }

bool isSilent(const std::vector<std::uint8_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == 128; });
}

void appendPeriod(PeriodList& out, std::vector<double> x, bool voiced) {
  if (rms(x) < kSilentRms) {
    appendSilence(out, static_cast<int>(x.size()));
  } else if (voiced) {
    out.push_back(voicedPeriod(std::move(x)));
  } else {
    appendNoise(out, std::move(x));
  }
}

void fadeIn(PeriodList& periods, int length) {
  int at = 0;
  for (Period& p : periods) {
    for (std::uint8_t& v : p.samples) {
      if (at >= length) return;
      double g = (at + 1.0) / (length + 1.0);
      v = static_cast<std::uint8_t>(std::lround(128 + (v - 128) * g));
      ++at;
    }
  }
}
