/*
 * Builds, from a recorded diphone database, the period lists for both back-end tables: the
 * transition list for each pair of phoneme codes and the steady list that follows it. load must
 * run before transition or steady, because it reads the recordings and measures the gains that
 * every later call uses. Each list is assembled by appendPeriods, which cuts one side of a diphone
 * into its periods, scales them to the voice's gain, decides voicing and applies each period's own
 * gain. transition and steady then pass the raw list through withQuietFloor, so its silent
 * unvoiced periods carry the floor.
 */
#include "tools/voicegen/recorded_voice.h"

#include <algorithm>

#include "tools/voicegen/phoneme_table.h"
#include "tools/voicegen/quiet_floor.h"
#include "tools/voicegen/voicing.h"

namespace {

constexpr int kOnsetSilence = 48;
constexpr int kPauseLength = 100;
constexpr int kPausePeriods = 6;
constexpr int kNoiseOnsetSamples = 250;  // about 30 ms

}  // namespace

bool RecordedVoice::load(const std::string& database_path, std::string& error) {
  if (!recorded_.load(database_path, wantedDiphones(), error)) return false;
  if (!recorded_.has("pau-pau")) {
    error = "the diphone database has no pau-pau";
    return false;
  }
  // Measured once here, after the database is read; appendPeriods reads voiceGain, joinRatio and
  // periodGain from these levels.
  levels_.measure(recorded_);
  return true;
}

PeriodList RecordedVoice::transition(int from, int to) const { return withQuietFloor(transitionPeriods(from, to)); }

PeriodList RecordedVoice::steady(int from, int to) const { return withQuietFloor(steadyPeriods(from, to)); }

void RecordedVoice::appendPeriods(PeriodList& out, const DiphoneName& name, Side side, int code, Middle middle,
                                  int neighbour) const {
  const CutDiphone& d = recorded_.at(name.text());
  double ratio = levels_.joinRatio(d, side, code, middle);
  // Period k runs from cuts[k] to cuts[k+1], so the side's range is half-open and cuts needs one
  // entry past side.last.
  for (int k = side.first; k < side.last; ++k) {
    long start = d.cuts[static_cast<std::size_t>(k)], end = d.cuts[static_cast<std::size_t>(k) + 1];
    // Periods shorter than kFixedMin are dropped, so a side can add nothing; callers fall back to
    // a silence when their list stays empty.
    if (end - start < kFixedMin) continue;
    std::vector<double> x(d.speech.samples.begin() + start, d.speech.samples.begin() + end);
    // Scaled to the voice's gain first, because both the voicing test and periodGain expect
    // samples at that gain.
    for (double& v : x) v *= levels_.voiceGain();
    bool voiced = isVoiced(kindOf(code), d.periodic[static_cast<std::size_t>(k)], x);
    double gain = levels_.periodGain(code, neighbour, voiced, joinGain(ratio, side, k, middle), x);
    for (double& v : x) v *= gain;
    appendPeriod(out, std::move(x), voiced);
  }
}

PeriodList RecordedVoice::middleOf(int code) const {
  DiphoneName source = middleSource(code, recorded_);
  if (kindOf(code) == Kind::stop) {
    // The middle of a closure: silence, or the voice bar of a voiced stop.
    PeriodList closure;
    appendPeriods(closure, source, {0, 1}, code);
    // A voiced first period is the voice bar and stands alone; otherwise the closure is two silent
    // periods of kFixedMax.
    if (!closure.empty() && closure.front().voiced) return closure;
    return {silence(kFixedMax), silence(kFixedMax)};
  }
  PeriodList out;
  appendPeriods(out, source, {0, middlePeriodsOf(code)}, code);
  if (out.empty()) out.push_back(silence(kOnsetSilence));
  return out;
}

PeriodList RecordedVoice::transitionPeriods(int from, int to) const {
  // T[0][b]: a short silence; b's own onset comes in S[0][b].
  if (from == ph::pause) return {silence(kOnsetSilence)};
  PeriodList out;
  DiphoneName name = chooseDiphone(from, to, recorded_);
  const CutDiphone& d = recorded_.at(name.text());
  if (to == ph::pause) {
    Side side = beforeBoundary(d, kindOf(name.first), periodsIntoPause(kindOf(from)), true);
    // Only from's side is kept; its first end lies toward from's middle.
    appendPeriods(out, name, side, from, Middle::first);
  } else {
    KeptPeriods kept = periodsBetween(kindOf(from), kindOf(to));
    appendPeriods(out, name, beforeBoundary(d, kindOf(name.first), kept.before, false), from, Middle::first, to);
    // to's side ends toward to's middle, hence Middle::last, with from as the neighbour across the
    // boundary.
    appendPeriods(out, name, afterBoundary(d, kindOf(name.second), kept.after, false), to, Middle::last, from);
  }
  if (out.empty()) out.push_back(silence(kOnsetSilence));
  return out;
}

PeriodList RecordedVoice::steadyPeriods(int from, int to) const {
  // Checked before from, so S[0][0] is also the six-period pause.
  if (to == ph::pause) return PeriodList(kPausePeriods, silence(kPauseLength));
  // S[a][b] for any non-pause a is b's middle alone, whatever a is.
  if (from != ph::pause) return middleOf(to);
  Kind kind = kindOf(to);
  PeriodList out;
  if (kind == Kind::aspirate) {
    // The one recording of h after a pause is 17 dB quieter than h before
    // any vowel: an h that starts a phrase was lost. It speaks with the h of
    // its steady segment's diphone instead, from its middle to the vowel.
    DiphoneName source = middleSource(to, recorded_);
    // std::max keeps at least one period when the boundary lies at period 0.
    appendPeriods(out, source, {0, std::max(1, recorded_.at(source.text()).speech.boundary)}, to);
  } else {
    DiphoneName name = chooseDiphone(ph::pause, to, recorded_);
    Side side = afterBoundary(recorded_.at(name.text()), kindOf(name.second), periodsFromPause(kind), true);
    appendPeriods(out, name, side, to, Middle::last);
    PeriodList rest = middleOf(to);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  // Noise onsets after a pause are faded in over kNoiseOnsetSamples samples.
  if (kind == Kind::fricative || kind == Kind::aspirate) fadeIn(out, kNoiseOnsetSamples);
  return out;
}
