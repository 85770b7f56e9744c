#include "tools/voicegen/kept_periods.h"

#include <algorithm>

#include "tools/voicegen/phoneme_table.h"

namespace {

constexpr int kClusterPeriods = 2;      // each side of a consonant-consonant diphone
constexpr int kFinalPeriods = 3;        // more periods of a phone before a pause
constexpr double kTailLevel = 0.35;     // quieter periods at a pause end are its fade or silence
constexpr int kFadePeriods = 1;         // quiet periods kept after a phone's last loud one before a pause
constexpr double kOnsetLevel = 0.25;    // quieter periods after a pause are its silence or a slow onset
constexpr double kReleaseLevel = 0.15;  // a stop's release: the first period this loud

// By the kind of phone on each side. The side before the boundary of a stop
// holds its closure, burst and aspiration, so it keeps more than the side after.
KeptPeriods periodsKept(Kind k) {
  switch (k) {
    case Kind::pause: return {1, 1};
    case Kind::reduced: return {2, 2};
    case Kind::vowel: return {4, 4};
    case Kind::sonorant: return {3, 3};
    case Kind::fricative: return {3, 3};
    case Kind::stop: return {4, 2};
    case Kind::aspirate: return {3, 3};
  }
  return {1, 1};
}

double loudestLevel(const CutDiphone& d, int first, int last) {
  double loudest = 0;
  for (int k = first; k < last; ++k) loudest = std::max(loudest, d.levels[static_cast<std::size_t>(k)]);
  return loudest;
}

// The period where the diphone's second phone begins.
int boundaryPeriod(const CutDiphone& d) { return std::min(d.speech.boundary, static_cast<int>(d.levels.size())); }

// A stop's side runs from the end of its closure through the burst and the
// aspiration.
Side stopSide(const CutDiphone& d, int boundary, int count, bool into_pause) {
  double loudest = loudestLevel(d, 0, boundary);
  int release = 0;
  while (release < boundary && d.levels[static_cast<std::size_t>(release)] < kReleaseLevel * loudest) ++release;
  int start = std::max(0, release - 1);
  if (!into_pause) start = std::max(start, boundary - count - 1);
  return {start, std::min(boundary, start + count + 1)};
}

// Where a phone's sound ends before a pause: its fade is kept short.
int endBeforePause(const CutDiphone& d, int boundary) {
  double loudest = loudestLevel(d, 0, boundary);
  int end = boundary;
  while (end > 1 && d.levels[static_cast<std::size_t>(end - 1)] < kTailLevel * loudest) --end;
  return std::min(boundary, end + kFadePeriods);
}

// A fricative fades long before the pause: its side ends within `count`
// periods of its loudest one.
int fricativeEndBeforePause(const CutDiphone& d, int boundary, int count, int end) {
  int peak = 0;
  for (int k = 0; k < boundary; ++k)
    if (d.levels[static_cast<std::size_t>(k)] > d.levels[static_cast<std::size_t>(peak)]) peak = k;
  return std::min(boundary, std::max(peak + 1, std::min(end, peak + count)));
}

}  // namespace

// Consonants in a cluster are short.
KeptPeriods periodsBetween(Kind a, Kind b) {
  KeptPeriods kept{periodsKept(a).before, periodsKept(b).after};
  if (!isConsonant(a) || !isConsonant(b)) return kept;
  return {std::min(kClusterPeriods, kept.before), std::min(kClusterPeriods, kept.after)};
}

// A phone before a pause is drawn out.
int periodsIntoPause(Kind k) { return periodsKept(k).before + kFinalPeriods; }

int periodsFromPause(Kind k) { return periodsKept(k).after; }

int middlePeriods(Kind k) {
  switch (k) {
    case Kind::vowel:
    case Kind::fricative: return 2;
    default: return 1;
  }
}

// IX, the vowel of unstressed syllables, shares the recordings of ih (and so
// its transitions) but has the short middle of a reduced vowel.
int middlePeriodsOf(int code) { return middlePeriods(code == ph::IX ? Kind::reduced : kindOf(code)); }

// The recordings hold a phone's whole half: a stop's closure before its
// release, a vowel's slow fade into a pause, the silence before an onset.
// The periods kept are those nearest the boundary that carry the phone.
Side beforeBoundary(const CutDiphone& d, Kind first, int count, bool into_pause) {
  int boundary = boundaryPeriod(d);
  if (first == Kind::stop) return stopSide(d, boundary, count, into_pause);
  int end = into_pause ? endBeforePause(d, boundary) : boundary;
  if (into_pause && first == Kind::fricative) end = fricativeEndBeforePause(d, boundary, count, end);
  return {std::max(0, end - count), end};
}

Side afterBoundary(const CutDiphone& d, Kind second, int count, bool from_pause) {
  int n = static_cast<int>(d.levels.size());
  int first = boundaryPeriod(d);
  if (from_pause && second == Kind::fricative) {
    // A fricative rises slowly out of silence: keep its full-strength end.
    return {std::max(first, n - count), n};
  }
  if (from_pause) {
    double loudest = loudestLevel(d, first, n);
    while (first < n - 1 && d.levels[static_cast<std::size_t>(first)] < kOnsetLevel * loudest) ++first;
  }
  return {first, std::min(n, first + count)};
}
