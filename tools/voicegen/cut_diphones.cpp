#include "tools/voicegen/cut_diphones.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/voicegen/period_measures.h"
#include "tools/voicegen/voicing.h"

namespace {

constexpr int kPulseBefore = 8;   // a period's excitation lies this far before its mark...
constexpr int kPulseAfter = 2;    // ...or this far after it
constexpr int kSearchBefore = 8;  // and the period starts at the quietest sample this far before it

// Period k runs from cut k to cut k + 1: each period starts at the quietest
// sample just before its excitation, the loudest sample near its pitch mark.
// A period then holds its pulse and the ringing that follows it, so a lower
// pitch, which holds a period's last sample, lengthens the quiet tail and
// never parts a pulse from its own ringing (the marks lie a few samples
// either side of the pulse). What follows the last mark belongs to the next
// recording's phone (a stop's release, say) and is not used.
std::vector<long> periodCuts(const DiphoneSpeech& s) {
  long length = static_cast<long>(s.samples.size());
  auto at = [&](long i) { return std::fabs(s.samples[static_cast<std::size_t>(i)]); };
  std::vector<long> cuts;
  for (double m : s.marks) {
    long mark = std::clamp(std::lround(m), 0L, length - 1);
    long pulse = mark;
    for (long i = std::max(0L, mark - kPulseBefore); i <= std::min(length - 1, mark + kPulseAfter); ++i)
      if (at(i) > at(pulse)) pulse = i;
    long best = std::max(0L, pulse - 1);
    for (long i = std::max(0L, pulse - kSearchBefore); i < pulse; ++i)
      if (at(i) < at(best)) best = i;
    cuts.push_back(cuts.empty() ? best : std::max(best, cuts.back()));
  }
  return cuts;
}

CutDiphone cutIntoPeriods(DiphoneSpeech speech) {
  CutDiphone d;
  d.speech = std::move(speech);
  d.cuts = periodCuts(d.speech);
  d.periodic = periodicity(d.speech, d.cuts);
  for (std::size_t k = 0; k + 1 < d.cuts.size(); ++k)
    d.levels.push_back(rms(std::vector<double>(d.speech.samples.begin() + d.cuts[k],
                                               d.speech.samples.begin() + d.cuts[k + 1])));
  return d;
}

}  // namespace

bool CutDiphones::load(const std::string& database_path, const std::vector<std::string>& names,
                       std::string& error) {
  DiphoneStore store;
  if (!store.open(database_path, error)) return false;
  std::unique_ptr<Resampler> resampler;
  for (const std::string& name : names) {
    if (!store.has(name)) continue;
    DiphoneRecording recording;
    if (!store.read(name, recording, error)) return false;
    if (!resampler || resampler->fromRate() != recording.sample_rate)
      resampler = std::make_unique<Resampler>(recording.sample_rate, kSampleRate);
    diphones_[name] = cutIntoPeriods(resynthesize(recording, *resampler));
  }
  return true;
}
