/*
 * Builds the parity sweep and runs the frame-by-frame line flood. The wanted pitch starts at 1600
 * Hz and drops by 1450/81.9 Hz per whole timer tick. Each sample's pitch is rounded through an
 * integer divisor of 1193182, as a PC speaker would be. Phase is accumulated into a square wave.
 * The flood appends 110 lines per second for 3.6 s, at most 396 lines, then hands the parity tag
 * to the worker.
 */
#include "app/src/parity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/alloc.h"
#include "app/src/console.h"

namespace zv {

namespace {

constexpr double kTimerClock = 1193182.0;  // the PC's interval timer input, Hz
constexpr double kTickRate = 18.2;         // system ticks per second
constexpr double kStartHz = 1600.0;
constexpr double kFallHz = -1450.0;
constexpr double kFallTicks = 81.9;
constexpr std::uint64_t kSuffixFromLine = 198;  // zero-based: the 199th line on

double wantedFrequency(std::size_t j) {
  // Sample 606 gives 606/11025*18.2 ≈ 1.0004, so tick 1 and 1600 - 17.7 ≈ 1582.3 Hz; the pitch
  // moves once every 606 samples or so.
  const double tick = std::floor((static_cast<double>(j) / kParitySampleRate) * kTickRate);
  return kStartHz + kFallHz * std::min(tick / kFallTicks, 1.0);
}

}  // namespace

std::uint32_t parityDivisor(std::size_t j) {
  // Sample 0 gives round(1193182/1600) = 746, which sounds at 1599.4 Hz.
  return static_cast<std::uint32_t>(std::round(kTimerClock / wantedFrequency(j)));
}

void fillParityWave(std::span<std::uint8_t, kParitySamples> out) {
  double phase = 0.0;
  for (std::size_t j = 0; j < kParitySamples; ++j) {
    const double actual = kTimerClock / parityDivisor(j);
    phase += actual / kParitySampleRate;
    // Keeping phase in [0, 1) makes the high and low halves equally long.
    phase -= std::floor(phase);
    out[j] = phase < 0.5 ? kParityHigh : kParityLow;
  }
}

Result<Sound> generateParitySound() {
  std::uint8_t* buffer = nullptr;
  try {
    buffer = static_cast<std::uint8_t*>(gpa().allocate(kParitySamples, 1));
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  fillParityWave(std::span<std::uint8_t, kParitySamples>(buffer, kParitySamples));
  // Frame count, rate, 8 bits per sample, one channel.
  Wave wave{static_cast<unsigned int>(kParitySamples), kParitySampleRate, 8, 1, buffer};
  Sound sound = LoadSoundFromWave(wave);
  gpa().deallocate(buffer, kParitySamples, 1);
  return sound;
}

void startParityFlood(AppState& app, FrameIo& io) {
  app.parity_start = io.time();
  app.parity_printed = 0;
  io.playParitySound(app);
  app.state = SessionState::zorvath_parity_err;
}

Status parityFloodStep(AppState& app, FrameIo& io) {
  const double elapsed = io.time() - app.parity_start;
  const auto target = static_cast<std::uint64_t>(std::min(elapsed, kParityFloodSeconds) *
                                                 kParityLinesPerSecond);
  // Catches up on every line due since the last frame, so a slow frame prints several.
  while (app.parity_printed < target) {
    const int r = io.randomValue(1, 65535);
    char line[64];
    std::snprintf(line, sizeof line, "PARITY ERR ... %d%s", r,
                  app.parity_printed >= kSuffixFromLine ? "  ???" : "");
    ZV_TRY(appendWrapped(app, LineKind::doctor, line));
    app.parity_printed += 1;
  }
  if (elapsed >= kParityFloodSeconds) {
    ZV_TRY(appendWrapped(app, LineKind::doctor, "PARITY ERR ... RECOVERED"));
    app.pending_reply = QueueItem::ofTag(Tag::parity_speak);
    app.state = SessionState::zorvath_render_reply;
  }
  return {};
}

}  // namespace zv
