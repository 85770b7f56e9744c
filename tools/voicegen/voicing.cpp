#include "tools/voicegen/voicing.h"

#include "tools/voicegen/period_measures.h"

namespace {

constexpr double kVoicedCrossings = 0.3;  // zero crossings per sample below this: voiced...
constexpr double kVoicedLikeness = 0.6;   // ...or a period this like a neighbour

}  // namespace

// Few zero crossings also say a period is voiced, but a front vowel such as
// IY, whose second formant is strong, crosses zero as often as noise; its
// periods still repeat one another.
std::vector<bool> periodicity(const DiphoneSpeech& s, const std::vector<long>& cuts) {
  std::vector<bool> out;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    long a = cuts[k], b = cuts[k + 1];
    out.push_back((k > 0 && likeness(s.samples, a, b, cuts[k - 1]) >= kVoicedLikeness) ||
                  (k + 2 < cuts.size() && likeness(s.samples, a, b, b) >= kVoicedLikeness));
  }
  return out;
}

// h is breath shaped by the vowel after it: few zero crossings, but no
// repeating wave. Played as voiced periods it buzzed at the period rate.
bool isVoiced(Kind kind, bool periodic, const std::vector<double>& samples) {
  return periodic || (kind != Kind::aspirate && crossingRate(samples) < kVoicedCrossings);
}
