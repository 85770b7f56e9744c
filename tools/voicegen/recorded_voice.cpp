#include "tools/voicegen/recorded_voice.h"

#include <algorithm>
#include <cmath>

#include "tools/voicegen/phoneme_table.h"

namespace {

std::string phone(int code) { return phonemeEntry(code).recorded; }

enum class Kind { pause, reduced, vowel, sonorant, fricative, stop, aspirate };

Kind kindOf(const std::string& name) {
  static const std::map<std::string, Kind> kinds = {
      {"pau", Kind::pause},      {"ih", Kind::vowel},      {"eh", Kind::vowel},      {"ae", Kind::vowel},
      {"ah", Kind::vowel},       {"ax", Kind::reduced},      {"aa", Kind::vowel},      {"uh", Kind::vowel},
      {"ao", Kind::vowel},       {"er", Kind::vowel},      {"ow", Kind::vowel}, {"ay", Kind::vowel},
      {"ey", Kind::vowel},  {"iy", Kind::vowel}, {"uw", Kind::vowel}, {"oy", Kind::vowel},
      {"aw", Kind::vowel},  {"m", Kind::sonorant},    {"n", Kind::sonorant},    {"ng", Kind::sonorant},
      {"l", Kind::sonorant},     {"r", Kind::sonorant},    {"w", Kind::sonorant},    {"y", Kind::sonorant},
      {"f", Kind::fricative},    {"th", Kind::fricative},  {"s", Kind::fricative},   {"sh", Kind::fricative},
      {"v", Kind::fricative},    {"dh", Kind::fricative},  {"z", Kind::fricative},   {"zh", Kind::fricative},
      {"p", Kind::stop},         {"t", Kind::stop},        {"k", Kind::stop},        {"b", Kind::stop},
      {"d", Kind::stop},         {"g", Kind::stop},        {"hh", Kind::aspirate}};
  std::string base = name;
  base.erase(std::remove(base.begin(), base.end(), '_'), base.end());
  return kinds.at(base);
}

Kind kindOfCode(int code) { return kindOf(phone(code)); }

// IX, the vowel of unstressed syllables, shares the recordings of ih (and so
// its transitions) but has the short middle of a reduced vowel.
constexpr int kReducedIH = 2;
Kind bodyKindOfCode(int code) { return code == kReducedIH ? Kind::reduced : kindOfCode(code); }

bool isVowel(Kind k) { return k == Kind::reduced || k == Kind::vowel; }
bool isConsonant(Kind k) { return k == Kind::sonorant || k == Kind::fricative || k == Kind::stop || k == Kind::aspirate; }

// Periods kept on each side of a diphone's boundary, by the kind of phone on
// that side. The side before the boundary of a stop holds its closure, burst
// and aspiration, so it keeps more than the side after.
struct KeptPeriods {
  int before;
  int after;
};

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

// Periods of the middle of a phone played as its steady segment. The lists
// are shared by every left neighbour, so they cost little room: they carry
// the length of the phone that the trimmed diphones leave out.
int bodyPeriods(Kind k) {
  switch (k) {
    case Kind::vowel:
    case Kind::fricative: return 2;
    default: return 1;
  }
}

// Stops keep their recorded closures, and their bursts and aspiration are
// raised: noise is quiet beside vowels once the band ends at 4.2 kHz, where
// most of its energy lies above.
double stopGain(bool voiced) { return voiced ? 1.0 : 2.5; }

// The level (RMS, in 8-bit steps) each kind of phone is brought to, measured
// on the middle of the phone. The recordings' own levels span more than the
// 8 bits hold: a high vowel such as IY came out at a third of AA's level,
// barely above the coding's steps, while SH, raised with all noise, was
// louder than any vowel, and a listener heard a stop's burst in it.
double levelTarget(const std::string& name, Kind k) {
  switch (k) {
    case Kind::reduced:
    case Kind::vowel: return 20.0;
    case Kind::sonorant: return name == "m" || name == "n" || name == "ng" ? 9.0 : 11.0;
    case Kind::fricative:
      if (name == "s" || name == "z") return 8.0;
      if (name == "sh" || name == "zh") return 9.0;
      return name == "dh" ? 5.0 : 6.0;
    case Kind::aspirate: return 5.0;
    default: return 0.0;
  }
}

// Pairs that English never has (h, w or y before a consonant, ng after one)
// are not recorded: they fall back to a near phone.
std::string substituteFirst(const std::string& p) {
  if (p == "w") return "uw";
  if (p == "y") return "iy";
  if (p == "hh") return "pau";
  return p;
}

std::string substituteSecond(const std::string& p) {
  if (p == "ng") return "n";
  if (p == "er") return "r";
  return p;
}

constexpr int kClusterPeriods = 2;    // each side of a consonant-consonant diphone
constexpr int kMaxListPeriods = 20;
constexpr int kFinalPeriods = 3;      // more periods of a phone before a pause
constexpr int kPulseBefore = 8;       // a period's excitation lies this far before its mark...
constexpr int kPulseAfter = 2;        // ...or this far after it
constexpr int kSearchBefore = 8;      // and the period starts at the quietest sample this far before it
constexpr double kTailLevel = 0.35;   // quieter periods at a pause end are its fade or silence
constexpr int kFadePeriods = 1;       // quiet periods kept after a phone's last loud one before a pause
constexpr double kOnsetLevel = 0.25;  // quieter periods after a pause are its silence or a slow onset
constexpr double kReleaseLevel = 0.15;  // a stop's release: the first period this loud
constexpr int kVoicedMin = 90;        // voiced periods are padded to this length...
constexpr int kVoicedMax = 119;       // ...and cut to this one
constexpr int kFixedMin = 36;         // fixed-length periods
constexpr int kFixedMax = 141;
constexpr int kFadeIn = 2;            // samples faded in at a voiced period's start
constexpr int kFadeOut = 3;           // and out at its end, the last one to the 128 line
constexpr double kPeak = 122.0;       // the loud end of the voice, in 8-bit steps
constexpr double kSilentRms = 0.5;    // quieter periods become silence (the quiet floor)
constexpr double kVoicedCrossings = 0.3;  // zero crossings per sample below this: voiced...
constexpr double kVoicedLikeness = 0.6;   // ...or a period this like a neighbour
constexpr int kLikenessLag = 4;           // samples either way that the likeness may slide
constexpr int kOnsetSilence = 48;
constexpr std::uint32_t kFloorPerMille = 70;  // chance of a step up, and of one down
constexpr int kPauseLength = 100;
constexpr int kPausePeriods = 6;
constexpr double kMinPhoneGain = 0.3;
constexpr double kMaxPhoneGain = 4.0;
constexpr int kNoiseOnsetSamples = 250;  // about 30 ms
constexpr double kMinJoinRatio = 0.5;    // a side is moved toward its phone's middle level
constexpr double kMaxJoinRatio = 2.0;    // by at most 6 dB either way

// The voice's silences carry the faint noise that rounding to 8 bits leaves
// in its speech: a floor that switches off between words and in every stop's
// closure pumps, and a recogniser that tracks the noise floor lost words by
// it (the story sentences' word error rate was 3 points higher without it).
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

PeriodList withQuietFloor(PeriodList periods) {
  for (std::size_t k = 0; k < periods.size(); ++k) {
    std::vector<std::uint8_t>& x = periods[k].samples;
    if (!periods[k].voiced && std::all_of(x.begin(), x.end(), [](std::uint8_t v) { return v == 128; }))
      fillQuietFloor(x, static_cast<std::uint32_t>(x.size() * kMaxListPeriods + k + 1));
  }
  return periods;
}

Period silence(int length) { return {false, std::vector<std::uint8_t>(static_cast<std::size_t>(length), 128)}; }

double rms(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return x.empty() ? 0.0 : std::sqrt(s / x.size());
}

double crossingRate(const std::vector<double>& x) {
  int n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
  return x.size() > 1 ? double(n) / (x.size() - 1) : 0.0;
}

// The correlation of period [a, b) with the stretch of as many samples that
// starts at c, the best within a few samples either way: a voiced period
// repeats its neighbour's wave, noise does not.
double likeness(const std::vector<double>& s, long a, long b, long c) {
  long n = b - a;
  double best = -1.0;
  for (long lag = -kLikenessLag; lag <= kLikenessLag; ++lag) {
    long from = c + lag;
    if (from < 0 || from + n > static_cast<long>(s.size())) continue;
    double xy = 0, xx = 0, yy = 0;
    for (long i = 0; i < n; ++i) {
      double x = s[static_cast<std::size_t>(a + i)], y = s[static_cast<std::size_t>(from + i)];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

// Whether each period repeats a neighbour's wave. Few zero crossings also
// say a period is voiced, but a front vowel such as IY, whose second formant
// is strong, crosses zero as often as noise; its periods still repeat one
// another.
std::vector<bool> periodicity(const DiphoneSpeech& s, const std::vector<long>& cuts) {
  std::vector<bool> out;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    long a = cuts[k], b = cuts[k + 1];
    out.push_back((k > 0 && likeness(s.samples, a, b, cuts[k - 1]) >= kVoicedLikeness) ||
                  (k + 2 < cuts.size() && likeness(s.samples, a, b, b) >= kVoicedLikeness));
  }
  return out;
}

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
  for (int i = 0; i < kFadeIn && i < static_cast<int>(n); ++i) x[i] *= (i + 1.0) / (kFadeIn + 1.0);
  for (int i = 0; i < kFadeOut && i < static_cast<int>(n); ++i) x[n - 1 - i] *= double(i) / kFadeOut;
  if (x.size() < static_cast<std::size_t>(kVoicedMin)) x.resize(kVoicedMin, 0.0);
  return {true, quantise(x)};
}

// Noise that starts at full strength out of silence sounds like the burst
// of a stop: a fricative or h after a pause rises over its first samples.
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

// Appends a stretch of digital silence, merged with silence before it.
void appendSilence(PeriodList& out, int length) {
  if (!out.empty() && !out.back().voiced) {
    std::vector<std::uint8_t>& prev = out.back().samples;
    bool silent = std::all_of(prev.begin(), prev.end(), [](std::uint8_t s) { return s == 128; });
    int room = kFixedMax - static_cast<int>(prev.size());
    if (silent && room > 0) {
      int add = std::min(room, length);
      prev.insert(prev.end(), static_cast<std::size_t>(add), 128);
      length -= add;
    }
  }
  if (length >= kFixedMin) out.push_back(silence(std::min(length, kFixedMax)));
}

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

}  // namespace

std::string RecordedVoice::diphoneFor(int from, int to) const {
  std::string a = phone(from), b = phone(to);
  auto known = [&](const std::string& n) { return diphones_.count(n) != 0; };
  // A consonant cluster has its own recordings ("s_-_t": s before t in one
  // syllable, the t unaspirated).
  if (isConsonant(kindOf(a)) && isConsonant(kindOf(b)) && known(a + "_-_" + b)) return a + "_-_" + b;
  // h is never recorded before a pause: its release is that before a vowel.
  if (b == "pau" && !known(a + "-pau") && known(a + "-ax")) return a + "-ax";
  for (const std::string& x : {a, substituteFirst(a)})
    for (const std::string& y : {b, substituteSecond(b)})
      if (known(x + "-" + y)) return x + "-" + y;
  if (known("pau-" + b)) return "pau-" + b;
  return "pau-pau";
}

bool RecordedVoice::load(const std::string& database_path, std::string& error) {
  DiphoneStore store;
  if (!store.open(database_path, error)) return false;
  std::vector<std::string> names;
  for (int code = 0; code <= kPhonemeCount; ++code) names.push_back(phone(code));
  std::vector<std::string> wanted;
  for (const std::string& a : names)
    for (const std::string& b : names) {
      wanted.push_back(a + "-" + b);
      wanted.push_back(a + "_-_" + b);
      wanted.push_back(substituteFirst(a) + "-" + b);
      wanted.push_back(a + "-" + substituteSecond(b));
      wanted.push_back(substituteFirst(a) + "-" + substituteSecond(b));
    }
  for (const std::string& a : names) wanted.push_back(a + "-ax");
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (const std::string& name : wanted)
    if (store.has(name) && !loadDiphone(name, store, error)) return false;
  if (!diphones_.count("pau-pau")) {
    error = "the diphone database has no pau-pau";
    return false;
  }
  // One gain for the whole voice: the loudest samples (all but a few in a
  // hundred thousand) reach kPeak.
  std::vector<double> magnitudes;
  for (const auto& [name, d] : diphones_)
    for (double v : d.speech.samples) magnitudes.push_back(std::fabs(v));
  std::size_t k = magnitudes.size() - magnitudes.size() / 100000 - 1;
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<long>(k), magnitudes.end());
  gain_ = kPeak / std::max(1.0, magnitudes[k]);
  levelPhones();
  return true;
}

bool RecordedVoice::loadDiphone(const std::string& name, const DiphoneStore& store, std::string& error) {
  DiphoneRecording recording;
  if (!store.read(name, recording, error)) return false;
  if (!resampler_ || resampler_->fromRate() != recording.sample_rate)
    resampler_ = std::make_unique<Resampler>(recording.sample_rate, kSampleRate);
  Diphone d;
  d.speech = resynthesize(recording, *resampler_);
  d.cuts = periodCuts(d.speech);
  d.periodic = periodicity(d.speech, d.cuts);
  for (std::size_t k = 0; k + 1 < d.cuts.size(); ++k)
    d.levels.push_back(rms(std::vector<double>(d.speech.samples.begin() + d.cuts[k],
                                               d.speech.samples.begin() + d.cuts[k + 1])));
  diphones_[name] = std::move(d);
  return true;
}

// The recordings hold a phone's whole half: a stop's closure before its
// release, a vowel's slow fade into a pause, the silence before an onset.
// The periods kept are those nearest the boundary that carry the phone.
RecordedVoice::Side RecordedVoice::beforeBoundary(const std::string& name, int count, bool into_pause) const {
  const Diphone& d = diphones_.at(name);
  int b = std::min(d.speech.boundary, static_cast<int>(d.levels.size()));
  double loudest = 0;
  for (int k = 0; k < b; ++k) loudest = std::max(loudest, d.levels[static_cast<std::size_t>(k)]);
  int release = 0;
  while (release < b && d.levels[static_cast<std::size_t>(release)] < kReleaseLevel * loudest) ++release;
  if (kindOf(name.substr(0, name.find('-'))) == Kind::stop) {
    // From the end of the closure through the burst and the aspiration.
    int first = std::max(0, release - 1);
    if (!into_pause) first = std::max(first, b - count - 1);
    return {first, std::min(b, first + count + 1)};
  }
  int end = b;
  if (into_pause) {
    while (end > 1 && d.levels[static_cast<std::size_t>(end - 1)] < kTailLevel * loudest) --end;
    end = std::min(b, end + kFadePeriods);
  }
  if (into_pause && kindOf(name.substr(0, name.find('-'))) == Kind::fricative) {
    // A fricative fades long before the pause: keep its loudest stretch.
    int peak = 0;
    for (int k = 0; k < b; ++k)
      if (d.levels[static_cast<std::size_t>(k)] > d.levels[static_cast<std::size_t>(peak)]) peak = k;
    end = std::min(b, std::max(peak + 1, std::min(end, peak + count)));
  }
  return {std::max(0, end - count), end};
}

RecordedVoice::Side RecordedVoice::afterBoundary(const std::string& name, int count, bool from_pause) const {
  const Diphone& d = diphones_.at(name);
  int n = static_cast<int>(d.levels.size());
  int first = std::min(d.speech.boundary, n);
  std::string second = name.substr(name.find('-') + 1);
  if (from_pause && kindOf(second) == Kind::fricative) {
    // A fricative rises slowly out of silence: keep its full-strength end.
    return {std::max(first, n - count), n};
  }
  if (from_pause) {
    double loudest = 0;
    for (int k = first; k < n; ++k) loudest = std::max(loudest, d.levels[static_cast<std::size_t>(k)]);
    while (first < n - 1 && d.levels[static_cast<std::size_t>(first)] < kOnsetLevel * loudest) ++first;
  }
  return {first, std::min(n, first + count)};
}

// The recordings of one phone differ in level from diphone to diphone, by
// up to 12 dB: the IY of "she" fell by 11 dB from its transition into its
// steady part and rose again after it, a dip that reads as a consonant. So
// the periods of a side are brought, gradually from the diphone boundary
// toward the phone's middle, to the level of the phone's steady periods.
// Stops keep their closures and bursts as recorded.
double RecordedVoice::joinRatio(const std::string& name, Side side, int code, Middle middle) const {
  Kind kind = kindOf(phone(code));
  double body = body_levels_[static_cast<std::size_t>(code)];
  if (middle == Middle::none || side.last <= side.first || body <= 0.0 || kind == Kind::stop) return 1.0;
  const Diphone& d = diphones_.at(name);
  int k = middle == Middle::last ? side.last - 1 : side.first;
  double end = d.levels[static_cast<std::size_t>(k)] * gain_;
  if (end <= 0.0) return 1.0;
  return std::clamp(body / end, kMinJoinRatio, kMaxJoinRatio);
}

// Noise at the edge of a vowel or sonorant is the end of the fricative or h
// beside it, and takes that phone's gain: left at its recorded level it fell
// 8 dB below the fricative's raised periods, a gap that sounds like a stop's
// closure ("said" heard as "tied"). Beside any other phone (a stop's
// aspiration) it keeps its recorded level: a vowel's gain would make it a burst.
double RecordedVoice::edgeNoiseGain(int neighbour) const {
  Kind k = kindOfCode(neighbour);
  return k == Kind::fricative || k == Kind::aspirate ? phone_gains_[static_cast<std::size_t>(neighbour)] : 1.0;
}

void RecordedVoice::appendPeriods(PeriodList& out, const std::string& name, Side side, int code,
                                  Middle middle, int neighbour) const {
  Kind kind = kindOf(phone(code));
  const Diphone& d = diphones_.at(name);
  const std::vector<double>& samples = d.speech.samples;
  double ratio = joinRatio(name, side, code, middle);
  int count = side.last - side.first;
  for (int k = side.first; k < side.last; ++k) {
    long start = d.cuts[static_cast<std::size_t>(k)], end = d.cuts[static_cast<std::size_t>(k) + 1];
    if (end - start < kFixedMin) continue;
    std::vector<double> x(samples.begin() + start, samples.begin() + end);
    for (double& v : x) v *= gain_;
    // h is breath shaped by the vowel after it: few zero crossings, but no
    // repeating wave. Played as voiced periods it buzzed at the period rate.
    bool voiced = d.periodic[static_cast<std::size_t>(k)] ||
                  (kind != Kind::aspirate && crossingRate(x) < kVoicedCrossings);
    bool noisy_edge = !voiced && (isVowel(kind) || kind == Kind::sonorant);
    double g = kind == Kind::stop ? stopGain(voiced)
               : noisy_edge       ? edgeNoiseGain(neighbour)
                                  : phone_gains_[static_cast<std::size_t>(code)];
    if (!noisy_edge && ratio != 1.0) {
      double t = middle == Middle::last ? double(k - side.first + 1) / count : double(side.last - k) / count;
      g *= std::pow(ratio, t);
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    if (peak * g > kPeak) g = kPeak / peak;  // a clipped sample is a click
    for (double& v : x) v *= g;
    if (rms(x) < kSilentRms) {
      appendSilence(out, static_cast<int>(x.size()));
    } else if (voiced) {
      out.push_back(voicedPeriod(std::move(x)));
    } else {
      while (x.size() > static_cast<std::size_t>(kFixedMax)) {
        std::size_t half = x.size() / 2;
        out.push_back({false, quantise(std::vector<double>(x.begin(), x.begin() + static_cast<long>(half)))});
        x.erase(x.begin(), x.begin() + static_cast<long>(half));
      }
      out.push_back({false, quantise(x)});
    }
  }
}

// Each phone's gain brings the middle of the phone to its kind's level,
// without its loudest sample passing kPeak; stops keep their recorded
// closures and bursts.
void RecordedVoice::levelPhones() {
  phone_gains_.assign(kPhonemeCount + 1, 1.0);
  body_levels_.assign(kPhonemeCount + 1, 0.0);
  for (int code = 1; code <= kPhonemeCount; ++code) {
    std::string p = phone(code);
    Kind k = kindOf(p);
    double target = levelTarget(p, k);
    if (target <= 0.0) continue;
    const Diphone& d = diphones_.at(bodySource(p));
    int periods = bodyPeriods(k) + 1;
    double energy = 0.0, peak = 0.0;
    long count = 0;
    for (int j = 0; j < periods && j + 1 < static_cast<int>(d.cuts.size()); ++j)
      for (long i = d.cuts[static_cast<std::size_t>(j)]; i < d.cuts[static_cast<std::size_t>(j) + 1]; ++i) {
        double v = d.speech.samples[static_cast<std::size_t>(i)] * gain_;
        energy += v * v;
        peak = std::max(peak, std::fabs(v));
        ++count;
      }
    if (count == 0 || energy <= 0.0) continue;
    double level = std::sqrt(energy / static_cast<double>(count));
    body_levels_[static_cast<std::size_t>(code)] = level;
    phone_gains_[static_cast<std::size_t>(code)] =
        std::clamp(std::min(target / level, kPeak / peak), kMinPhoneGain, kMaxPhoneGain);
  }
}

std::string RecordedVoice::bodySource(const std::string& p) const {
  return diphones_.count(p + "-pau") ? p + "-pau" : p + "-ax";
}

PeriodList RecordedVoice::body(int code) const {
  std::string p = phone(code);
  Kind k = kindOf(p);
  PeriodList out;
  std::string source = bodySource(p);
  if (k == Kind::stop) {
    // The middle of a closure: silence, or the voice bar of a voiced stop.
    PeriodList closure;
    appendPeriods(closure, source, {0, 1}, code);
    if (!closure.empty() && closure.front().voiced) return closure;
    return {silence(kFixedMax), silence(kFixedMax)};
  }
  appendPeriods(out, source, {0, bodyPeriods(bodyKindOfCode(code))}, code);
  if (out.empty()) out.push_back(silence(kOnsetSilence));
  return out;
}

PeriodList RecordedVoice::transition(int from, int to) const {
  return withQuietFloor(transitionPeriods(from, to));
}

PeriodList RecordedVoice::steady(int from, int to) const {
  return withQuietFloor(steadyPeriods(from, to));
}

PeriodList RecordedVoice::transitionPeriods(int from, int to) const {
  if (from == 0) return {silence(kOnsetSilence)};
  PeriodList out;
  if (to == 0) {
    std::string d = diphoneFor(from, 0);
    // A phone before a pause is drawn out.
    appendPeriods(out, d, beforeBoundary(d, periodsKept(kindOfCode(from)).before + kFinalPeriods, true), from,
                  Middle::first);
  } else {
    std::string d = diphoneFor(from, to);
    Kind ka = kindOfCode(from), kb = kindOfCode(to);
    // Consonants in a cluster are short.
    int most = isConsonant(ka) && isConsonant(kb) ? kClusterPeriods : kMaxListPeriods;
    appendPeriods(out, d, beforeBoundary(d, std::min(most, periodsKept(ka).before), false), from, Middle::first,
                  to);
    appendPeriods(out, d, afterBoundary(d, std::min(most, periodsKept(kb).after), false), to, Middle::last, from);
  }
  if (out.empty()) out.push_back(silence(kOnsetSilence));
  return out;
}

PeriodList RecordedVoice::steadyPeriods(int from, int to) const {
  if (to == 0) return PeriodList(kPausePeriods, silence(kPauseLength));
  if (from != 0) return body(to);
  std::string d = diphoneFor(0, to);
  Kind k = kindOfCode(to);
  PeriodList out;
  if (k == Kind::aspirate) {
    // The one recording of h after a pause is 17 dB quieter than h before
    // any vowel: an h that starts a phrase was lost. It speaks with the h of
    // its steady segment's diphone instead, from its middle to the vowel.
    std::string source = bodySource(phone(to));
    appendPeriods(out, source, {0, std::max(1, diphones_.at(source).speech.boundary)}, to);
  } else {
    appendPeriods(out, d, afterBoundary(d, periodsKept(k).after, true), to, Middle::last);
    PeriodList rest = body(to);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  if (k == Kind::fricative || k == Kind::aspirate) fadeIn(out, kNoiseOnsetSamples);
  return out;
}
