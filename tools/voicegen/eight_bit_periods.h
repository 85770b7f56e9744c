// The periods the back end plays: unsigned 8-bit samples around 128, voiced
// (played at the pitch asked for) or of fixed length, made here from
// stretches of speech already scaled to 8-bit steps.
#pragma once

#include <cstdint>
#include <vector>

struct Period {
  bool voiced = false;
  std::vector<std::uint8_t> samples;
};
using PeriodList = std::vector<Period>;

inline constexpr int kMaxListPeriods = 20;  // periods in one descriptor list
inline constexpr int kFixedMin = 36;        // the length of a fixed-length period
inline constexpr int kFixedMax = 141;

Period silence(int length);
// Whether `samples` are all on the 128 line.
bool isSilent(const std::vector<std::uint8_t>& samples);

// Appends the period of samples `x`: silence when it is too quiet for the
// 8 bits, a voiced period, or fixed-length periods of noise.
void appendPeriod(PeriodList& out, std::vector<double> x, bool voiced);

// Noise that starts at full strength out of silence sounds like the burst
// of a stop: a fricative or h after a pause rises over its first `length`
// samples.
void fadeIn(PeriodList& periods, int length);
