// The back end of the speech library: turns one piece of phoneme text into
// unsigned 8-bit samples (128 = silence) at 8474 Hz.
//
// Phoneme notation, as the front end writes it: the two-capital codes (AA, IY,
// DH, ...) and lower-case consonants are phonemes; digits set the pitch level,
// "/" and "\" step it; "[" and "]" adjust the next phoneme's speed; S<d> speed,
// V<d> volume, D<d>[d] a pause, T treble, B bass, "!" phrase start, and any
// other byte up to '@' a short pause. See parsePhonemeText.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/src/synth_error.h"
#include "synth/src/voice_tables.h"

// The library's allocator as the back end uses it. allocate returns null on
// failure; release takes the size that was allocated.
struct SynthAllocator {
  void* (*allocate)(void* state, std::size_t size);
  void (*release)(void* state, void* block, std::size_t size);
  void* state;
};

// A growable list of unsigned 8-bit samples. When full it grows to the needed
// size plus half of it plus 128 bytes.
struct SampleList {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Makes room for at least `needed` samples; false when the allocator fails.
bool sampleListReserve(SampleList* list, const SynthAllocator* allocator, std::size_t needed);
// Cuts the list back to `size` samples (never grows it).
void sampleListTruncate(SampleList* list, std::size_t size);
void sampleListFree(SampleList* list, const SynthAllocator* allocator);

inline constexpr std::size_t kMachineMemorySize = 65536;
inline constexpr std::uint64_t kStepBudget = 5'000'000;

struct BackEndMachine {
  SampleList* samples;  // the caller's list, set for the duration of a call
  const SynthAllocator* allocator;
  std::uint64_t step_count;  // steps spent on the current piece
  // All back-end state lives here at fixed offsets (backend_memory.h); every
  // index is taken modulo 65,536.
  std::uint8_t machine_memory[kMachineMemorySize];
  std::uint8_t guarded;  // 1 only during the guarded rerun of a piece
  const VoiceTables* voice;
};

// Initial state: working memory all zero with `image` (may be null) copied to
// offset 0, no steps spent, plain mode, playing `voice`.
void backEndInit(BackEndMachine* machine, const VoiceTables* voice,
                 const std::uint8_t* image, std::size_t image_size);

// What the front end hands to synthesizeWithRetry with every piece; built by
// engineSay for one call.
struct SayContext {
  BackEndMachine* back;
  const SynthAllocator* allocator;
  SampleList* samples;
};

using PieceFunction = SynthError (*)(SayContext* context, const char* text, int length,
                                     std::uint8_t tone, std::int16_t pitch,
                                     std::int16_t speed, std::int16_t volume);

struct PieceCallback {
  SayContext* context;
  PieceFunction function;
};

// Plays one piece (at most 255 bytes) and appends its samples. A piece that
// runs past the step budget is redone once in guarded mode from the same
// state; a second runaway gives range_error with the plain run's samples
// removed. tone non-zero means treble; pitch, speed and volume are 0..9
// (clamped). Returns ok, out_of_memory or range_error.
SynthError synthesizeWithRetry(SayContext* context, const char* text, int length,
                               std::uint8_t tone, std::int16_t pitch,
                               std::int16_t speed, std::int16_t volume);

// One run of one piece: parse, then execute the codes. An abandoned piece (bad
// notation) plays nothing and returns ok. Returns ok, out_of_memory or runaway.
SynthError synthesizePhonemes(BackEndMachine* machine, const SynthAllocator* allocator,
                              SampleList* samples, const char* text, int length,
                              std::uint8_t tone, std::int16_t pitch,
                              std::int16_t speed, std::int16_t volume);

// Plays phoneme code 0..43: the transition segment from the previous phoneme,
// then the steady segment.
SynthError playPhoneme(BackEndMachine* machine, std::uint8_t code);

// Phoneme codes: 0 pause, 1..43 phonemes, then the controls.
inline constexpr std::uint8_t kCodeSpeedUp = 44;      // "["
inline constexpr std::uint8_t kCodeSpeedDown = 45;    // "]"
inline constexpr std::uint8_t kCodeDigitNine = 46;    // digits 9..0 are codes 46..55 (55 - d)
inline constexpr std::uint8_t kCodeDigitZero = 55;
inline constexpr std::uint8_t kCodePitchUp = 56;      // "/"
inline constexpr std::uint8_t kCodePitchDown = 57;    // "\"
inline constexpr std::uint8_t kCodeSpeedBase = 64;    // S<d> is 64 + d
inline constexpr std::uint8_t kCodeVolumeBase = 74;   // V<d> is 74 + d
inline constexpr std::uint8_t kCodePause = 84;        // D<d>[d]
inline constexpr std::uint8_t kCodeTreble = 85;       // T
inline constexpr std::uint8_t kCodeBass = 86;         // B
inline constexpr std::uint8_t kCodePhraseStart = 87;  // "!"

// The most codes one piece can give: every byte a "j" (two codes) plus the
// closing pause.
inline constexpr int kMaxPieceCodes = 2 * 255 + 1;

struct PhonemeParse {
  std::uint8_t codes[kMaxPieceCodes];
  int count;       // codes written (before an abandon: those written so far)
  int bytes_read;  // bytes consumed when the parse ended
  bool abandoned;  // the notation was invalid: the piece is not played
};

// Parses phoneme notation into codes, without the closing pause. Pure; the
// front end's tools and tests use it to check that text is playable.
void parsePhonemeText(const char* text, int length, PhonemeParse* out);
// True when `text` parses without being abandoned.
bool isPlayablePhonemeText(const char* text, int length);
