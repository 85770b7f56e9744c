#include <cmath>

#include "tools/voicegen/voice_build.h"

namespace {

// The shared soft limit of the loud rows, as a deviation from 128: steeper
// than the loudest row's gain near the centre, flattening toward the ends of
// the range and reaching them exactly (`room` is 128 below the centre and 127
// above it). A hyperbola u (1 + c) / (u + c) over u = deviation / room.
double softLimit(double deviation, double room) {
  constexpr double kBend = 0.144;
  double u = deviation / room;
  return room * u * (1.0 + kBend) / (u + kBend);
}

std::uint8_t clampSample(long v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

std::array<std::array<std::uint8_t, 256>, 10> buildVolumeTables() {
  std::array<std::array<std::uint8_t, 256>, 10> rows{};
  for (int r = 0; r < 10; ++r) {
    // Each level is 3 dB from the next.
    double gain = std::pow(2.0, (r - 5) / 2.0);
    for (int x = 0; x < 256; ++x) {
      double dev = x - 128.0;
      double out = dev * gain;
      if (r > 5) {
        double room = dev < 0 ? 128.0 : 127.0;
        double limited = softLimit(std::fabs(dev), room);
        if (std::fabs(out) > limited) out = dev < 0 ? -limited : limited;
      }
      rows[r][x] = clampSample(std::lround(128.0 + out));
    }
  }
  return rows;
}
