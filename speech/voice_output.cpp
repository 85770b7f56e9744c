// Speaking a text: bring the thread's engine up to date, synthesize, add the
// voice effects, make a sound and play it.
#include "speech/voice_output.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/log.h"
#include "speech/spoken_text.h"

namespace zv {

// Drives the synthesizer library from the application side. packVoiceValues and setVoiceSettings
// put seven 4-bit fields into one atomic word. bringEngineUpToDate creates a thread's engine on
// first use and sends it the word's low four fields only when the word has changed.
// synthesizeSound turns one text into a loaded Sound, running applyVoiceEffects only when a bass,
// stereo or reverb field is nonzero. speakPieces uses the worker's cache and plays each text to
// its end before starting the next; sayLetter uses a separate cache, replaces any letter still
// sounding and returns at once.
std::uint32_t packVoiceValues(VoiceValues v) {
  return (v.tone & 0xF) | (v.volume & 0xF) << 4 | (v.pitch & 0xF) << 8 | (v.speed & 0xF) << 12 |
         (v.bass & 0xF) << 16 | (v.stereo & 0xF) << 20 | (v.reverb & 0xF) << 24;
}

// A single store writes the whole word, so the worker reads either the old settings or the new
// ones, never a mix. Example: tone 0, volume 5, pitch 5, speed 5, bass 5, stereo 4 and reverb 1
// pack to 0x01455550.
void setVoiceSettings(VoiceSettingsWord& word, VoiceValues v) { word.store(packVoiceValues(v)); }

// The table is built once, on the first call. Functions that take an EngineApi can be given a fake
// one, while callers of this function get the real library calls.
const EngineApi& synthEngineApi() {
  static const EngineApi api{engineCreate, engineSetSettings, engineSay, engineFreeSamples};
  return api;
}

Status bringEngineUpToDate(EngineCache& cache, const EngineApi& api, std::uint32_t word) {
  if (cache.engine == nullptr) {
    cache.engine = api.create(SYNTH_MODE_PLAIN);
    if (cache.engine == nullptr) return Error::ZorvathEngineCreateFailed;
  }
  // Skipped only when an earlier apply succeeded with this exact word. Any changed bit causes a
  // reapply, including changes in the effect fields, which the engine never sees.
  if (cache.applied && cache.word == word) return {};
  // fm_flag is always 0. The engine clamps volume, pitch and speed to 0..9, although a 4-bit field
  // can hold values up to 15.
  const EngineSettings settings{0, static_cast<int32_t>(voiceField(word, kTone)),
                                static_cast<int32_t>(voiceField(word, kVolume)),
                                static_cast<int32_t>(voiceField(word, kPitch)),
                                static_cast<int32_t>(voiceField(word, kSpeed))};
  if (api.setSettings(cache.engine, &settings) != 0) return Error::ZorvathSetSettingsFailed;
  // Recorded only after setSettings returns 0, so after a failed apply the next call tries again.
  cache.word = word;
  cache.applied = true;
  return {};
}

static Sound loadSound(const void* data, std::uint64_t frames, std::uint32_t rate,
                       std::uint32_t channels) {
  // The engine's mono samples and the effect output are both 16-bit. The caller frees the source
  // samples right after this returns.
  Wave wave{static_cast<unsigned int>(frames), rate, 16, channels, const_cast<void*>(data)};
  return LoadSoundFromWave(wave);
}

SpokenSound synthesizeSound(std::pmr::memory_resource* allocator, const EngineApi& api,
                            Engine* engine, std::string_view text, std::uint32_t word) {
  int16_t* samples = nullptr;
  uint64_t count = 0;
  uint32_t rate = 0;
  // On a nonzero status the library stores nothing, so there is no buffer to free here.
  if (api.say(engine, text.data(), text.size(), &samples, &count, &rate) != 0)
    return {{}, false, Error::ZorvathSayFailed};
  // Success with no buffer is the "no samples" result: neither loaded nor an error.
  if (samples == nullptr) return {};
  if (count == 0) {
    api.freeSamples(samples, 0);
    return {};
  }
  // A Wave counts frames in 32 bits; the tail can add at most a few seconds.
  if (count > 0xFFFFFFFFull - 8 * rate) {
    // Example: at 8474 Hz the margin is 8 × 8474 = 67792 frames, so any count above 4294899503 is
    // refused.
    api.freeSamples(samples, count);
    return {{}, false, Error::OutOfMemory};
  }

  SpokenSound out;
  // The mask covers bits 16..27, which hold bass, stereo and reverb. The default word 0x01455550
  // has bass 5, so it takes the effect path.
  if ((word & 0x0FFF0000u) == 0) {
    out.sound = loadSound(samples, count, rate, 1);
  } else {
    auto effected = applyVoiceEffects({samples, count}, rate, word, allocator);
    if (!effected.ok()) {
      api.freeSamples(samples, count);
      return {{}, false, effected.error()};
    }
    // The effect output may be stereo and longer than the input, so its own frame and channel
    // counts are used.
    out.sound = loadSound(effected->samples.data(), effected->frames, rate, effected->channels);
  }
  // The engine's buffer is released on both paths, once the Sound has been loaded; the effect
  // vector is freed when it goes out of scope.
  api.freeSamples(samples, count);
  out.loaded = true;
  return out;
}

// Each speaking thread owns one engine; neither is ever destroyed.
static EngineCache worker_cache;
// The letter echo has its own engine, so the main thread never uses the worker's engine.
static EngineCache letter_cache;
// Holds the letter being played until the next sayLetter or stopLetterSound.
static SpokenSound letter_sound;

Status speakPieces(const VoiceSettingsWord& word, std::span<const std::string_view> texts,
                   std::pmr::memory_resource* allocator) {
  const EngineApi& api = synthEngineApi();
  // The engine's settings are fixed for the whole call, but each piece below reads the word again
  // for its effects.
  ZV_TRY(bringEngineUpToDate(worker_cache, api, word.load()));
  for (std::string_view text : texts) {
    // The synthesizer reads ASCII: what it is given is the text as a reader
    // would say it.
    std::pmr::string folded(allocator);
    // input may point into folded, which stays alive until this piece has been spoken.
    Result<std::string_view> input = synthInput(text, folded);
    if (!input) return input.error();
    SpokenSound r = synthesizeSound(allocator, api, worker_cache.engine, *input, word.load());
    if (r.error != Error::None) return r.error;
    if (!r.loaded) continue;
    PlaySound(r.sound);
    while (IsSoundPlaying(r.sound)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The worker is blocked until playback ends, polling every 10 ms; only then is the Sound
    // unloaded.
    UnloadSound(r.sound);
  }
  return {};
}

void logSayLetterError(Error e) {
  std::string msg = "sayLetter: ";
  msg += errorName(e);
  logError(msg);
}

void stopLetterSound() {
  if (letter_sound.loaded) {
    StopSound(letter_sound.sound);
    UnloadSound(letter_sound.sound);
  }
  // Reset even when nothing was loaded, so a second call finds loaded false and does nothing.
  letter_sound = {};
}

void sayLetter(const VoiceSettingsWord& word, char letter, std::pmr::memory_resource* allocator) {
  const EngineApi& api = synthEngineApi();
  Status st = bringEngineUpToDate(letter_cache, api, word.load());
  if (!st.ok()) {
    logSayLetterError(st.error());
    return;
  }
  // The engine is updated before the old letter is stopped, so if the update fails, the previous
  // letter keeps playing.
  stopLetterSound();
  SpokenSound r = synthesizeSound(allocator, api, letter_cache.engine, std::string_view(&letter, 1),
                                  word.load());
  if (r.error != Error::None) {
    logSayLetterError(r.error);
    return;
  }
  // Stored even when nothing was loaded, so letter_sound always describes the latest letter.
  letter_sound = r;
  if (r.loaded) PlaySound(r.sound);
}

}  // namespace zv
