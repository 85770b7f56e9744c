// The parity error: the doctor's breakdown. The console floods with
// "PARITY ERR ..." lines for 3.6 seconds while a falling square-wave sweep
// plays, quantised like a PC speaker's through the timer divisor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/errors.h"
#include "app/src/app_state.h"
#include "app/src/frame_io.h"

namespace zv {

inline constexpr std::size_t kParitySamples = 49612;
inline constexpr std::uint32_t kParitySampleRate = 11025;
inline constexpr std::uint8_t kParityHigh = 168;
inline constexpr std::uint8_t kParityLow = 88;
inline constexpr double kParityFloodSeconds = 3.6;
inline constexpr double kParityLinesPerSecond = 110.0;

// The timer divisor the sweep uses for sample j.
std::uint32_t parityDivisor(std::size_t sample_index);
// Fills the sweep: unsigned 8-bit mono at 11,025 Hz.
void fillParityWave(std::span<std::uint8_t, kParitySamples> out);
// The sweep as a playable sound; OutOfMemory when its buffer cannot be had.
Result<Sound> generateParitySound();

// Starts a flood: the clock, the line count and the sweep.
void startParityFlood(AppState& app, FrameIo& io);
// One frame of the flood: appends every line due by now and, once 3.6 s have
// passed, the recovery line, then hands "PARITY" to the worker.
Status parityFloodStep(AppState& app, FrameIo& io);

}  // namespace zv
