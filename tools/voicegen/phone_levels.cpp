#include "tools/voicegen/phone_levels.h"

#include <algorithm>
#include <cmath>

#include "tools/voicegen/diphone_choice.h"
#include "tools/voicegen/phoneme_table.h"

namespace {

constexpr double kPeak = 122.0;  // the loud end of the voice, in 8-bit steps
constexpr double kMinPhoneGain = 0.3;
constexpr double kMaxPhoneGain = 4.0;
constexpr double kMinJoinRatio = 0.5;  // a side is moved toward its phone's middle level
constexpr double kMaxJoinRatio = 2.0;  // by at most 6 dB either way

// The level (RMS, in 8-bit steps) each kind of phone is brought to, measured
// on the middle of the phone. The recordings' own levels span more than the
// 8 bits hold: a high vowel such as IY came out at a third of AA's level,
// barely above the coding's steps, while SH, raised with all noise, was
// louder than any vowel, and a listener heard a stop's burst in it. Stops
// are not levelled (0).
double levelTarget(int code) {
  switch (kindOf(code)) {
    case Kind::reduced:
    case Kind::vowel: return 20.0;
    case Kind::sonorant: return code == ph::M || code == ph::N || code == ph::NG ? 9.0 : 11.0;
    case Kind::fricative:
      if (code == ph::S || code == ph::Z) return 8.0;
      if (code == ph::SH || code == ph::ZH) return 9.0;
      return code == ph::DH ? 5.0 : 6.0;
    case Kind::aspirate: return 5.0;
    default: return 0.0;
  }
}

// Stops keep their recorded closures, and their bursts and aspiration are
// raised: noise is quiet beside vowels once the band ends at 4.2 kHz, where
// most of its energy lies above.
double stopGain(bool voiced) { return voiced ? 1.0 : 2.5; }

// One gain for the whole voice: the loudest samples (all but a few in a
// hundred thousand) reach kPeak.
double loudestSamplesGain(const CutDiphones& recorded) {
  std::vector<double> magnitudes;
  for (const auto& [name, d] : recorded.all())
    for (double v : d.speech.samples) magnitudes.push_back(std::fabs(v));
  std::size_t k = magnitudes.size() - magnitudes.size() / 100000 - 1;
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<long>(k), magnitudes.end());
  return kPeak / std::max(1.0, magnitudes[k]);
}

struct MiddleLevel {
  bool measured = false;  // false when the periods hold no sound
  double rms = 0.0;
  double peak = 0.0;
};

// The level of the first `periods` periods of `d`, at `gain`.
MiddleLevel middleLevel(const CutDiphone& d, int periods, double gain) {
  double energy = 0.0, peak = 0.0;
  long count = 0;
  for (int j = 0; j < periods && j + 1 < static_cast<int>(d.cuts.size()); ++j)
    for (long i = d.cuts[static_cast<std::size_t>(j)]; i < d.cuts[static_cast<std::size_t>(j) + 1]; ++i) {
      double v = d.speech.samples[static_cast<std::size_t>(i)] * gain;
      energy += v * v;
      peak = std::max(peak, std::fabs(v));
      ++count;
    }
  if (count == 0 || energy <= 0.0) return {};
  return {true, std::sqrt(energy / static_cast<double>(count)), peak};
}

// A clipped sample is a click.
double unclipped(double gain, const std::vector<double>& samples) {
  double peak = 0.0;
  for (double v : samples) peak = std::max(peak, std::fabs(v));
  return peak * gain > kPeak ? kPeak / peak : gain;
}

}  // namespace

void PhoneLevels::measure(const CutDiphones& recorded) {
  voice_gain_ = loudestSamplesGain(recorded);
  levelPhones(recorded);
}

// Each phone's gain brings the middle of the phone to its kind's level,
// without its loudest sample passing kPeak.
void PhoneLevels::levelPhones(const CutDiphones& recorded) {
  phone_gains_.assign(kPhonemeCount + 1, 1.0);
  middle_levels_.assign(kPhonemeCount + 1, 0.0);
  for (int code = 1; code <= kPhonemeCount; ++code) {
    double target = levelTarget(code);
    if (target <= 0.0) continue;
    const CutDiphone& d = recorded.at(middleSource(code, recorded).text());
    MiddleLevel middle = middleLevel(d, middlePeriods(kindOf(code)) + 1, voice_gain_);
    if (!middle.measured) continue;
    middle_levels_[static_cast<std::size_t>(code)] = middle.rms;
    phone_gains_[static_cast<std::size_t>(code)] =
        std::clamp(std::min(target / middle.rms, kPeak / middle.peak), kMinPhoneGain, kMaxPhoneGain);
  }
}

// The recordings of one phone differ in level from diphone to diphone, by
// up to 12 dB: the IY of "she" fell by 11 dB from its transition into its
// steady part and rose again after it, a dip that reads as a consonant. So
// the periods of a side are brought, gradually from the diphone boundary
// toward the phone's middle, to the level of the phone's steady periods.
// Stops, which have no level of their own, keep their closures and bursts
// as recorded.
double PhoneLevels::joinRatio(const CutDiphone& d, Side side, int code, Middle middle) const {
  double middle_level = middle_levels_[static_cast<std::size_t>(code)];
  if (middle == Middle::none || side.last <= side.first || middle_level <= 0.0) return 1.0;
  int k = middle == Middle::last ? side.last - 1 : side.first;
  double end = d.levels[static_cast<std::size_t>(k)] * voice_gain_;
  if (end <= 0.0) return 1.0;
  return std::clamp(middle_level / end, kMinJoinRatio, kMaxJoinRatio);
}

double joinGain(double ratio, Side side, int k, Middle middle) {
  int count = side.last - side.first;
  double t = middle == Middle::last ? double(k - side.first + 1) / count : double(side.last - k) / count;
  return std::pow(ratio, t);
}

// Noise at the edge of a vowel or sonorant is the end of the fricative or h
// beside it, and takes that phone's gain: left at its recorded level it fell
// 8 dB below the fricative's raised periods, a gap that sounds like a stop's
// closure ("said" heard as "tied"). Beside any other phone (a stop's
// aspiration) it keeps its recorded level: a vowel's gain would make it a burst.
double PhoneLevels::edgeNoiseGain(int neighbour) const {
  Kind k = kindOf(neighbour);
  return k == Kind::fricative || k == Kind::aspirate ? phone_gains_[static_cast<std::size_t>(neighbour)] : 1.0;
}

double PhoneLevels::periodGain(int code, int neighbour, bool voiced, double join,
                               const std::vector<double>& samples) const {
  Kind kind = kindOf(code);
  bool noisy_edge = !voiced && (isVowel(kind) || kind == Kind::sonorant);
  double gain = kind == Kind::stop ? stopGain(voiced)
                : noisy_edge       ? edgeNoiseGain(neighbour)
                                   : phone_gains_[static_cast<std::size_t>(code)];
  if (!noisy_edge) gain *= join;
  return unclipped(gain, samples);
}
