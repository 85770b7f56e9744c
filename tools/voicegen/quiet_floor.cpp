#include "tools/voicegen/quiet_floor.h"

namespace {

constexpr std::uint32_t kFloorPerMille = 70;  // chance of a step up, and of one down

// Sparse steps of one either side of the centre, about 0.4 steps RMS, drawn
// from a generator seeded by the period's length and place in its list, so
// that the periods of a pause differ, lists that were alike still are, and
// the voice stays the same from build to build.
void fillQuietFloor(std::vector<std::uint8_t>& samples, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (std::uint8_t& v : samples) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::uint32_t r = state % 1000;
    v = r < kFloorPerMille ? 127 : (r < 2 * kFloorPerMille ? 129 : 128);
  }
}

}  // namespace

PeriodList withQuietFloor(PeriodList periods) {
  for (std::size_t k = 0; k < periods.size(); ++k) {
    std::vector<std::uint8_t>& x = periods[k].samples;
    if (!periods[k].voiced && isSilent(x))
      fillQuietFloor(x, static_cast<std::uint32_t>(x.size() * kMaxListPeriods + k + 1));
  }
  return periods;
}
