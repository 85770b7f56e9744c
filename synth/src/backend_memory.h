// Where the back end keeps its state inside the 64 KiB working memory, and
// the accessors for it. Every access goes through these and wraps at 65,536,
// so a run whose state has gone wrong can scribble over its own memory but
// never outside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "synth/src/backend.h"

namespace backmem {

// The piece's codes, 1-based. The first 255 sit just below the period buffer;
// a longer list (only "j" makes two codes from one byte) continues in the
// spill area, which nothing else in the back end uses.
inline constexpr std::uint16_t kCodeList = 0x860;
inline constexpr int kCodeListRoom = 255;
inline constexpr std::uint16_t kCodeSpill = 0xc00;

inline constexpr std::uint16_t kPeriod = 0x960;  // 256 decoded samples
inline constexpr std::uint16_t kPitchParam = 0xa60;
inline constexpr std::uint16_t kSpeedParam = 0xa62;
inline constexpr std::uint16_t kVolumeParam = 0xa64;
inline constexpr std::uint16_t kToneInEffect = 0xa66;
inline constexpr std::uint16_t kTone = 0xa68;
inline constexpr std::uint16_t kVolumeInEffect = 0xa6a;
inline constexpr std::uint16_t kVolume = 0xa6c;
inline constexpr std::uint16_t kStartRampLen = 0xa6e;
inline constexpr std::uint16_t kCodeCount = 0xa70;
inline constexpr std::uint16_t kCodePos = 0xa72;
inline constexpr std::uint16_t kPieceLen = 0xa74;  // also the end ramp length
inline constexpr std::uint16_t kEndRampLen = 0xa74;
inline constexpr std::uint16_t kSpeedInEffect = 0xa76;
inline constexpr std::uint16_t kSpeed = 0xa78;
inline constexpr std::uint16_t kSpeedOffsetInEffect = 0xa7a;
inline constexpr std::uint16_t kSpeedOffset = 0xa7c;
inline constexpr std::uint16_t kPitchSpeedAdjust = 0xa7e;
inline constexpr std::uint16_t kSpeedAccumulator = 0xa80;
inline constexpr std::uint16_t kRepeatCount = 0xa82;
inline constexpr std::uint16_t kRamp = 0xa84;  // 256 signed corrections
inline constexpr std::uint16_t kLastRaw = 0xb84;
inline constexpr std::uint16_t kNaturalLength = 0xb85;
inline constexpr std::uint16_t kEmitLength = 0xb86;
inline constexpr std::uint16_t kUnvoicedStep = 0xb87;
inline constexpr std::uint16_t kPitchLevel = 0xb88;
inline constexpr std::uint16_t kPitchTarget = 0xb89;
inline constexpr std::uint16_t kPitchNext = 0xb8a;
inline constexpr std::uint16_t kPrevCode = 0xb8b;
inline constexpr std::uint16_t kCurCode = 0xb8c;
inline constexpr std::uint16_t kUnvoiced = 0xb8d;
inline constexpr std::uint16_t kNoStartRamp = 0xb8e;
inline constexpr std::uint16_t kTreblePrev = 0xb8f;
inline constexpr std::uint16_t kLastOutput = 0xb90;
inline constexpr std::uint16_t kSkipTransition = 0xb91;
inline constexpr std::uint16_t kLastCode = 0xb92;
inline constexpr std::uint16_t kPhraseStart = 0xb93;
inline constexpr std::uint16_t kSilentSegment = 0xb94;

}  // namespace backmem

inline std::uint8_t getU8(const BackEndMachine* m, std::uint32_t at) {
  return m->machine_memory[at & 0xFFFFu];
}
inline void setU8(BackEndMachine* m, std::uint32_t at, std::uint32_t v) {
  m->machine_memory[at & 0xFFFFu] = static_cast<std::uint8_t>(v);
}
inline std::int8_t getI8(const BackEndMachine* m, std::uint32_t at) {
  return static_cast<std::int8_t>(getU8(m, at));
}
inline std::uint16_t getU16(const BackEndMachine* m, std::uint32_t at) {
  return static_cast<std::uint16_t>(getU8(m, at) | (getU8(m, at + 1) << 8));
}
inline void setU16(BackEndMachine* m, std::uint32_t at, std::uint32_t v) {
  setU8(m, at, v & 0xFFu);
  setU8(m, at + 1, (v >> 8) & 0xFFu);
}
inline std::int16_t getI16(const BackEndMachine* m, std::uint32_t at) {
  return static_cast<std::int16_t>(getU16(m, at));
}

// Address of code `i` (1-based) of the code list.
inline std::uint32_t codeAddress(int i) {
  return i <= backmem::kCodeListRoom ? backmem::kCodeList + i
                                     : backmem::kCodeSpill + (i - backmem::kCodeListRoom - 1);
}

// One step of the budget; false once the piece has run past it.
inline bool takeStep(BackEndMachine* m) { return ++m->step_count <= kStepBudget; }

inline int clampLevel(int v) { return v < 0 ? 0 : (v > 9 ? 9 : v); }
