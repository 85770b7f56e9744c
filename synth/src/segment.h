// Segment decoding and period output: how one descriptor list of the voice
// becomes pitch periods and samples. Both work on the BackEndMachine's
// working memory (backend_memory.h).
#pragma once

#include <cstdint>

#include "synth/src/backend.h"

// Speed control: the accumulator is refilled from this table (by the clamped
// speed index) each time it runs out; index 5 never runs out within a phoneme.
inline constexpr std::uint16_t kSpeedTable[10] = {32, 36, 43, 56, 96, 10000, 128, 64, 42, 32};

struct EmitResult {
  SynthError error;
  bool dropped;  // the speed control removed this period; nothing was output
};

// Plays the descriptor list at byte `offset` of the voice's descriptors:
// decodes each period, glides the pitch and emits it. The caller sets
// silent_segment. Returns ok, out_of_memory or runaway.
SynthError renderSegment(BackEndMachine* machine, std::uint16_t offset);

// Emits the period buffer once: speed control, end and start ramps, treble,
// volume, then appends the samples.
EmitResult emitPeriod(BackEndMachine* machine);
