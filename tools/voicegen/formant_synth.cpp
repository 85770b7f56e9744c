#include "tools/voicegen/formant_synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Output levels in sample steps: an open vowel's peaks reach kVowelPeak of
// the 127 available; noise levels are set as RMS.
constexpr double kVowelPeak = 88.0;
constexpr double kNoiseRms = 24.0;
constexpr double kBurstPeak = 70.0;
constexpr int kPreRoll = 64;        // noise filters settle before the period starts
constexpr int kVoicedFadeOut = 8;  // samples faded to 128 at the end of a voiced period
constexpr int kFixedFade = 3;

// Glottal pulse (Rosenberg's shape): opening phase, then a quicker closing
// phase, then closed. Its derivative drives the tract. The period starts at
// the closure, the main excitation, so that a period the back end shortens
// for a higher pitch keeps it; the opening phase of the next cycle lies at
// the end of the period (the source is periodic, so this is the same pulse
// train, cut at another place).
constexpr int kGlottalOpen = 12;
constexpr int kGlottalClose = 8;

double rosenbergDerivative(int n) {
  if (n < kGlottalOpen) return (kPi / (2.0 * kGlottalOpen)) * std::sin(kPi * n / kGlottalOpen);
  if (n < kGlottalOpen + kGlottalClose) {
    double t = n - kGlottalOpen;
    return -(kPi / (2.0 * kGlottalClose)) * std::sin(kPi * t / (2.0 * kGlottalClose));
  }
  return 0.0;
}

double glottalDerivative(int n, int length) { return rosenbergDerivative((n + kGlottalOpen) % length); }

// Two-pole digital resonator with unity gain at 0 Hz.
struct Resonator {
  double a = 1, b = 0, c = 0;
  double y1 = 0, y2 = 0;

  void set(double f, double bw) {
    double r = std::exp(-kPi * bw / kSampleRate);
    c = -r * r;
    b = 2.0 * r * std::cos(2.0 * kPi * f / kSampleRate);
    a = 1.0 - b - c;
  }
  // Unity gain at the resonance frequency instead (parallel branch).
  void setPeakGain(double f, double bw) {
    set(f, bw);
    double w = 2.0 * kPi * f / kSampleRate;
    double re = 1.0 - b * std::cos(w) - c * std::cos(2 * w);
    double im = b * std::sin(w) + c * std::sin(2 * w);
    a = std::sqrt(re * re + im * im);
  }
  double step(double x) {
    double y = a * x + b * y1 + c * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The inverse of a resonator: a zero pair (nasal anti-resonance).
struct AntiResonator {
  double a = 1, b = 0, c = 0;
  double x1 = 0, x2 = 0;

  void set(double f, double bw) {
    Resonator r;
    r.set(f, bw);
    a = 1.0 / r.a;
    b = -r.b / r.a;
    c = -r.c / r.a;
  }
  double step(double x) {
    double y = a * x + b * x1 + c * x2;
    x2 = x1;
    x1 = x;
    return y;
  }
};

struct Noise {
  std::uint32_t state;
  explicit Noise(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state >> 8) * (2.0 / 16777216.0) - 1.0;
  }
};

struct Cascade {
  Resonator formant[5];
  Resonator nasal_pole;
  AntiResonator nasal_zero;
  bool nasal = false;

  explicit Cascade(const SynthFrame& f) {
    for (int i = 0; i < 5; ++i) formant[i].set(f.formant[i].f, f.formant[i].bw);
    nasal = f.nasal_pole > 0 && f.nasal_zero > 0;
    if (nasal) {
      nasal_pole.set(f.nasal_pole, 100);
      nasal_zero.set(f.nasal_zero, 150);
    }
  }
  double step(double x) {
    if (nasal) x = nasal_pole.step(nasal_zero.step(x));
    for (Resonator& r : formant) x = r.step(x);
    return x;
  }
};

// Frication: one resonance mixed with flat noise, the flat part smoothed so
// that nothing reaches the top of the band at full strength.
struct Parallel {
  Resonator res;
  double flat_share;
  double lp = 0;

  explicit Parallel(const SynthFrame& f) : flat_share(f.fric_flat) {
    res.setPeakGain(f.fric.f, f.fric.bw);
  }
  double step(double x) {
    lp = 0.55 * x + 0.45 * lp;
    return (1.0 - flat_share) * res.step(x) + flat_share * lp;
  }
};

double rms(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return v.empty() ? 0.0 : std::sqrt(s / v.size());
}

void normaliseRms(std::vector<double>& v, double target) {
  double r = rms(v);
  if (r <= 0) return;
  for (double& x : v) x *= target / r;
}

// Noise filtered by `filter`, settled by a pre-roll, `length` samples kept.
template <class Filter>
std::vector<double> filteredNoise(Filter filter, Noise& noise, int length) {
  std::vector<double> out(length);
  for (int i = 0; i < kPreRoll; ++i) filter.step(noise.next());
  for (int i = 0; i < length; ++i) out[i] = filter.step(noise.next());
  return out;
}

// A slight one-pole low-pass on top of the pulse shape: it takes the edge off
// the closure, whose single-sample step would otherwise buzz up to the top
// of the band.
struct SpectralTilt {
  double y1 = 0;
  double step(double x) {
    y1 = 0.8 * x + 0.2 * y1;
    return y1;
  }
};

std::vector<double> rawVoiced(const SynthFrame& f, int length) {
  std::vector<double> out(length, 0.0);
  Cascade tract(f);
  SpectralTilt tilt;
  Resonator bar1, bar2;
  bar1.set(180, 120);
  bar2.set(180, 120);
  for (int n = 0; n < length; ++n) {
    double g = tilt.step(glottalDerivative(n, length));
    out[n] = f.voicing * tract.step(g) + f.voice_bar * 0.5 * bar2.step(bar1.step(g));
  }
  return out;
}

// Scale that gives a full open vowel (AA) its peak level.
double voiceScale() {
  static const double scale = [] {
    SynthFrame aa;
    const double f[5] = {730, 1090, 2440, 3300, 3750}, bw[5] = {70, 100, 160, 400, 600};
    for (int i = 0; i < 5; ++i) aa.formant[i] = {f[i], bw[i]};
    aa.voicing = 1;
    double peak = 0;
    for (double v : rawVoiced(aa, 100)) peak = std::max(peak, std::fabs(v));
    return kVowelPeak / peak;
  }();
  return scale;
}

std::vector<double> voicedPart(const SynthFrame& f, int length) {
  if (f.voicing <= 0 && f.voice_bar <= 0) return std::vector<double>(length, 0.0);
  std::vector<double> out = rawVoiced(f, length);
  for (double& v : out) v *= voiceScale();
  return out;
}

std::vector<double> burstPart(const SynthFrame& f, Noise& noise, int length) {
  std::vector<double> out(length, 0.0);
  if (f.burst <= 0) return out;
  Parallel filter(f);
  double peak = 0;
  for (int n = 0; n < length; ++n) {
    // Starts just after the period's fade-in so the transient is kept whole.
    double x = (n >= 2 && n < 26) ? noise.next() * std::exp(-(n - 2) / 5.0) : 0.0;
    out[n] = filter.step(x);
    peak = std::max(peak, std::fabs(out[n]));
  }
  if (peak > 0)
    for (double& x : out) x *= f.burst * kBurstPeak / peak;
  return out;
}

std::uint8_t toSample(double v) {
  long s = std::lround(128.0 + v);
  return static_cast<std::uint8_t>(std::clamp(s, 1L, 255L));
}

}  // namespace

std::vector<std::uint8_t> renderPeriod(const SynthFrame& f, int voiced_length) {
  int length = f.voiced ? voiced_length : f.length;
  Noise noise(f.seed);
  std::vector<double> voice = voicedPart(f, length);
  std::vector<double> noisy(length, 0.0);
  if (f.aspiration > 0) {
    std::vector<double> asp = filteredNoise(Cascade(f), noise, length);
    normaliseRms(asp, f.aspiration * kNoiseRms);
    for (int n = 0; n < length; ++n) noisy[n] += asp[n];
  }
  if (f.frication > 0) {
    std::vector<double> fr = filteredNoise(Parallel(f), noise, length);
    normaliseRms(fr, f.frication * kNoiseRms);
    for (int n = 0; n < length; ++n) noisy[n] += fr[n];
  }
  std::vector<double> burst = burstPart(f, noise, length);

  // Noise fades in over a few samples so that every period starts near 128;
  // the voiced part starts there by itself. Every period fades out to 128.
  std::vector<std::uint8_t> out(length);
  int fade_out = f.voiced ? kVoicedFadeOut : kFixedFade;
  for (int n = 0; n < length; ++n) {
    double t = length > 1 ? static_cast<double>(n) / (length - 1) : 0.0;
    double g = f.gain_start + (f.gain_end - f.gain_start) * t;
    double fade_in = n < kFixedFade ? 0.5 - 0.5 * std::cos(kPi * (n + 1) / (kFixedFade + 1)) : 1.0;
    int from_end = length - 1 - n;
    if (from_end < fade_out) g *= 0.5 - 0.5 * std::cos(kPi * from_end / fade_out);
    out[n] = toSample((voice[n] + burst[n] + noisy[n] * fade_in) * g);
  }
  return out;
}
