// Voice effects on the engine's samples: a low shelf for bass, a two-pass
// comb/all-pass reverb with a tail, a delayed high-passed side signal for
// stereo width, then peak normalisation to 16 bits.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "speech/voice_output.h"

namespace zv {
namespace {

constexpr int kMaxDelay = 1501;

// Audio EQ Cookbook low shelf at 200 Hz, slope 1, gain 1.5 dB per step,
// in double precision; the output is stored back as float.
void applyBassShelf(std::pmr::vector<float>& x, std::uint32_t bass, std::uint32_t rate) {
  const double A = std::pow(10.0, 1.5 * bass / 40.0);
  const double w0 = 1256.6370614359173 / rate;
  const double cw = std::cos(w0);
  const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
  const double sa = 2.0 * std::sqrt(A) * alpha;
  const double a0 = (A + 1) + (A - 1) * cw + sa;
  const double b0 = A * ((A + 1) - (A - 1) * cw + sa) / a0;
  const double b1 = 2 * A * ((A - 1) - (A + 1) * cw) / a0;
  const double b2 = A * ((A + 1) - (A - 1) * cw - sa) / a0;
  const double a1 = -2 * ((A - 1) + (A + 1) * cw) / a0;
  const double a2 = ((A + 1) + (A - 1) * cw - sa) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& v : x) {
    const double in = v;
    const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    v = static_cast<float>(y);
  }
}

struct DelayLine {
  std::array<float, kMaxDelay> buffer;
  int length = 1;
  int index = 0;
  float store = 0;  // comb damping state
};

int delayLength(int tuning, int spread, std::uint32_t rate) {
  const std::uint64_t len = static_cast<std::uint64_t>(tuning + spread) * rate / 44100;
  if (len >= kMaxDelay) return kMaxDelay;
  if (len < 2) return 1;
  return static_cast<int>(len);
}

// The delay lines live here, not on the caller's allocator: six fixed lines
// reused for both passes.
struct ReverbState {
  std::array<DelayLine, 4> combs;
  std::array<DelayLine, 2> allpasses;
};

void reset(DelayLine& d, int length) {
  d.buffer.fill(0.0f);
  d.length = length;
  d.index = 0;
  d.store = 0.0f;
}

// One comb over the whole signal, in runs between wraps of its delay line so
// the inner loop has no branch. Adds the comb's output into `sum`.
void runComb(DelayLine& c, const float* h, float* sum, std::size_t total, float g) {
  std::size_t n = 0;
  while (n < total) {
    const std::size_t run = std::min<std::size_t>(total - n, static_cast<std::size_t>(c.length - c.index));
    float* line = c.buffer.data() + c.index;
    float store = c.store;
    for (std::size_t i = 0; i < run; ++i) {
      const float o = line[i];
      store = store * 0.4f + o * 0.6f;
      line[i] = store * g + h[n + i];
      sum[n + i] += o;
    }
    c.store = store;
    c.index += static_cast<int>(run);
    if (c.index == c.length) c.index = 0;
    n += run;
  }
}

void runAllpass(DelayLine& a, float* signal, std::size_t total) {
  std::size_t n = 0;
  while (n < total) {
    const std::size_t run = std::min<std::size_t>(total - n, static_cast<std::size_t>(a.length - a.index));
    float* line = a.buffer.data() + a.index;
    for (std::size_t i = 0; i < run; ++i) {
      const float in = signal[n + i];
      const float b = line[i];
      line[i] = in + 0.5f * b;
      signal[n + i] = b - in;
    }
    a.index += static_cast<int>(run);
    if (a.index == a.length) a.index = 0;
    n += run;
  }
}

// A reverb pass: the dry signal high-passed at 250 Hz feeds four parallel
// combs whose sum runs through two all-passes in series. The combs are run
// one after another over the whole signal; each sample's sum is still formed
// in comb order, so the result is the same as running them side by side.
void runReverbPass(ReverbState& st, const std::pmr::vector<float>& dry, std::pmr::vector<float>& wet,
                   std::pmr::vector<float>& highPassed, int spread, std::uint32_t reverb,
                   std::uint32_t rate) {
  static constexpr int kCombTunings[4] = {1116, 1188, 1277, 1356};
  static constexpr int kAllpassTunings[2] = {556, 441};
  for (int i = 0; i < 4; ++i) reset(st.combs[i], delayLength(kCombTunings[i], spread, rate));
  for (int i = 0; i < 2; ++i) reset(st.allpasses[i], delayLength(kAllpassTunings[i], spread, rate));

  const float rc = 0.00063661975f;
  const float k = rc / (rc + 1.0f / static_cast<float>(rate));
  const float g = 0.7f + 0.02f * static_cast<float>(reverb);
  const std::size_t total = dry.size();
  float h = 0, xPrev = 0;
  for (std::size_t n = 0; n < total; ++n) {
    const float x = dry[n];
    h = k * (h + x - xPrev);
    xPrev = x;
    highPassed[n] = h;
  }
  std::fill(wet.begin(), wet.end(), 0.0f);
  for (DelayLine& c : st.combs) runComb(c, highPassed.data(), wet.data(), total, g);
  for (DelayLine& a : st.allpasses) runAllpass(a, wet.data(), total);
}

float rms(const std::pmr::vector<float>& v) {
  double sum = 0;
  for (float s : v) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size())));
}

// Brings a pass's wet signal to 0.06 x reverb of the dry RMS level.
void scaleWet(const std::pmr::vector<float>& dry, std::pmr::vector<float>& wet, std::uint32_t reverb) {
  const float rmsDry = rms(dry);
  const float rmsWet = rms(wet);
  if (!(rmsWet > 0.0f)) return;  // silent or not a number: leave as is
  const float factor = rmsDry * (0.06f * static_cast<float>(reverb)) / rmsWet;
  for (float& s : wet) s *= factor;
}

void mixMono(const std::pmr::vector<float>& dry, const std::pmr::vector<float>& wl,
             const std::pmr::vector<float>& wr, std::pmr::vector<float>& mixed) {
  for (std::size_t n = 0; n < dry.size(); ++n) mixed[n] = (wl[n] + wr[n]) * 0.5f + dry[n];
}

// Side signal: the dry signal 12 ms late, high-passed at 300 Hz, added to the
// left and taken from the right, so (L + R) / 2 stays the dry signal.
void mixStereo(const std::pmr::vector<float>& dry, const std::pmr::vector<float>& wl,
               const std::pmr::vector<float>& wr, std::pmr::vector<float>& mixed,
               std::uint32_t stereo, std::uint32_t rate) {
  std::size_t d = static_cast<std::size_t>(rate) * 12 / 1000;
  if (d < 2) d = 1;
  const float rc = 0.00053051644f;
  const float k = rc / (rc + 1.0f / static_cast<float>(rate));
  const float gain = 0.07f * static_cast<float>(stereo);
  float h = 0, xdPrev = 0;
  for (std::size_t n = 0; n < dry.size(); ++n) {
    const float xd = n >= d ? dry[n - d] : 0.0f;
    h = k * (h + xd - xdPrev);
    xdPrev = xd;
    const float side = gain * h;
    mixed[2 * n] = dry[n] + side;
    mixed[2 * n + 1] = dry[n] - side;
  }
  for (std::size_t n = 0; n < dry.size(); ++n) {
    mixed[2 * n] += wl[n];
    mixed[2 * n + 1] += wr[n];
  }
}

}  // namespace

int16_t roundToSample(float v) {
  // NaN and values beyond 16 bits are clamped before rounding.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  // Halves away from zero; exact in double for every float in range.
  const double d = v;
  return static_cast<int16_t>(d >= 0 ? static_cast<int32_t>(d + 0.5) : -static_cast<int32_t>(0.5 - d));
}

namespace {

void normalise(const std::pmr::vector<float>& mixed, std::pmr::vector<int16_t>& out) {
  float peak = 0;
  for (float v : mixed) {
    if (std::isnan(v)) continue;
    peak = std::max(peak, std::fabs(v));
  }
  const float scale = peak > 32767.0f ? 32767.0f / peak : 1.0f;
  for (std::size_t i = 0; i < mixed.size(); ++i) out[i] = roundToSample(mixed[i] * scale);
}

bool sizeFits(std::uint64_t count, std::uint64_t elemSize) {
  return count <= std::numeric_limits<std::uint64_t>::max() / elemSize &&
         count <= std::numeric_limits<std::size_t>::max() / elemSize;
}

}  // namespace

Result<EffectOutput> applyVoiceEffects(std::span<const int16_t> in, std::uint32_t rate,
                                       std::uint32_t word, std::pmr::memory_resource* allocator) {
  const std::uint32_t bass = voiceField(word, kBass);
  const std::uint32_t stereo = voiceField(word, kStereo);
  const std::uint32_t reverb = voiceField(word, kReverb);
  const std::uint64_t tail = reverb == 0 ? 0 : (150ull * reverb + 150ull) * rate / 1000ull;
  const std::uint64_t count = in.size();
  if (count > std::numeric_limits<std::uint64_t>::max() - tail) return Error::OutOfMemory;
  const std::uint64_t total = count + tail;
  const std::uint32_t channels = stereo > 0 ? 2 : 1;
  if (!sizeFits(total * channels, sizeof(float)) || total > std::numeric_limits<std::uint64_t>::max() / 2)
    return Error::OutOfMemory;

  try {
    std::pmr::vector<float> dry(total, 0.0f, allocator);
    for (std::size_t i = 0; i < count; ++i) dry[i] = static_cast<float>(in[i]);
    if (bass > 0) applyBassShelf(dry, bass, rate);

    std::pmr::vector<float> wetLeft(total, 0.0f, allocator);
    std::pmr::vector<float> wetRight(total, 0.0f, allocator);
    if (reverb > 0) {
      ReverbState state;  // about 36 KB of delay lines, reused by both passes
      std::pmr::vector<float> highPassed(total, allocator);
      runReverbPass(state, dry, wetLeft, highPassed, 0, reverb, rate);
      scaleWet(dry, wetLeft, reverb);
      runReverbPass(state, dry, wetRight, highPassed, 23, reverb, rate);
      scaleWet(dry, wetRight, reverb);
    }

    std::pmr::vector<float> mixed(total * channels, 0.0f, allocator);
    if (channels == 2)
      mixStereo(dry, wetLeft, wetRight, mixed, stereo, rate);
    else
      mixMono(dry, wetLeft, wetRight, mixed);

    EffectOutput out{channels, total, std::pmr::vector<int16_t>(total * channels, allocator)};
    normalise(mixed, out.samples);
    return out;
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  } catch (const std::length_error&) {
    return Error::OutOfMemory;
  }
}

}  // namespace zv
