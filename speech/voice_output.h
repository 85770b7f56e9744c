// The application side of speech: the packed voice settings, turning a text
// into a playable sound in the doctor's current voice (bass shelf, reverb,
// stereo width), speaking on the worker thread and the typed-letter echo.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "rl/raylib.h"
#include "synth.h"

namespace zv {

// Seven 4-bit fields from bit 0 up: tone, volume, pitch, speed, bass, stereo,
// reverb. Written by the main thread, read by the worker: one atomic word.
using VoiceSettingsWord = std::atomic<std::uint32_t>;
inline constexpr std::uint32_t kDefaultVoiceWord = 0x01455550;

struct VoiceValues {
  std::uint32_t tone, volume, pitch, speed, bass, stereo, reverb;
};

inline std::uint32_t voiceField(std::uint32_t word, int index) {
  return (word >> (4 * index)) & 0xF;
}
enum VoiceField { kTone, kVolume, kPitch, kSpeed, kBass, kStereo, kReverb };

// Packs the values (each masked to 4 bits) and stores the word at once.
void setVoiceSettings(VoiceSettingsWord& word, VoiceValues v);
std::uint32_t packVoiceValues(VoiceValues v);

// The speech library calls this module makes; tests put fakes in its place.
struct EngineApi {
  Engine* (*create)(int32_t mode);
  int32_t (*setSettings)(Engine*, const EngineSettings*);
  int32_t (*say)(Engine*, const char*, uint64_t, int16_t**, uint64_t*, uint32_t*);
  void (*freeSamples)(int16_t*, uint64_t);
};
const EngineApi& synthEngineApi();

// The engine of one speaking thread, created on first use, never destroyed.
struct EngineCache {
  Engine* engine = nullptr;
  std::uint32_t word = 0;  // the word last applied with success
  bool applied = false;
};

// Creates the engine if needed and applies the library part of `word` when
// any bit of it differs from what was last applied.
Status bringEngineUpToDate(EngineCache& cache, const EngineApi& api, std::uint32_t word);

// Samples after the effects, ready for a Wave.
struct EffectOutput {
  std::uint32_t channels = 1;
  std::uint64_t frames = 0;
  std::pmr::vector<int16_t> samples;
};

// The bass shelf, reverb and stereo widener for the word's high fields,
// then normalisation. Only for a word with bass, stereo or reverb set.
Result<EffectOutput> applyVoiceEffects(std::span<const int16_t> in, std::uint32_t rate,
                                       std::uint32_t word, std::pmr::memory_resource* allocator);

// Nearest integer, halves away from zero, clamped to 16 bits; NaN is 0.
int16_t roundToSample(float v);

struct SpokenSound {
  Sound sound{};
  bool loaded = false;
  Error error = Error::None;
};

// Text to sound with the engine's settings (already applied) and the word's
// effects. Neither loaded nor error: the engine made no samples.
SpokenSound synthesizeSound(std::pmr::memory_resource* allocator, const EngineApi& api,
                            Engine* engine, std::string_view text, std::uint32_t word);

// Speaks each text in turn on the worker's engine, folded to the ASCII a
// reader would say (foldForSpeech), and returns when the last has finished
// playing. The first text that cannot be spoken ends the call with its error.
Status speakPieces(const VoiceSettingsWord& word, std::span<const std::string_view> texts,
                   std::pmr::memory_resource* allocator);

// Starts the echo of one typed letter (65..90) and returns at once; failures
// are logged, never returned. Main thread only.
void sayLetter(const VoiceSettingsWord& word, char letter, std::pmr::memory_resource* allocator);
// Stops and releases the last letter's sound, if any.
void stopLetterSound();

void logSayLetterError(Error e);

}  // namespace zv
