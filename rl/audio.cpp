// Sound: one SDL output device and a mixer on its callback.
//
// Every call may come from any thread. A Sound carries a handle, not an
// address: the mixer looks the handle up under its lock, so a stale copy of
// an unloaded Sound plays nothing instead of touching freed memory.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <climits>
#include <memory>
#include <new>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rl/internal.h"

namespace rl {
namespace {

// Requested values only: InitAudioDevice keeps what SDL grants in Mixer::rate and Mixer::channels,
// and conversions use those.
constexpr int kDeviceRate = 48000;
constexpr int kDeviceChannels = 2;
constexpr int kPeriodFrames = 512;

// One loaded sound, read and written only under the Mixer's mutex; `cursor` is the next frame to
// mix and goes back to 0 when playback ends or stops.
struct SoundBuffer {
    std::vector<float> samples;  // interleaved, device channels and rate
    size_t frames = 0;
    size_t cursor = 0;
    bool playing = false;
};

// rate and channels stay 0 until a device opens, which LoadSoundFromWave takes as no device;
// next_handle starts at 1, so the null buffer of an empty Sound{} matches no sound.
struct Mixer {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    int channels = 0;
    std::uintptr_t next_handle = 1;
    std::unordered_map<std::uintptr_t, std::unique_ptr<SoundBuffer>> sounds;
};

// Never destroyed: the device's thread may still call in while the process
// ends, after static objects are gone.
Mixer &mixer() {
    static Mixer *m = new Mixer;
    return *m;
}

SoundBuffer *findLocked(Mixer &m, const Sound &sound) {
    // The handle travels in the stream's buffer pointer field and is only used as a map key, never
    // dereferenced; callers hold the mutex.
    auto it = m.sounds.find(reinterpret_cast<std::uintptr_t>(sound.stream.buffer));
    return it == m.sounds.end() ? nullptr : it->second.get();
}

// Adds rather than overwrites, so playing sounds sum. Example: 512 frames wanted from a 1000-frame
// sound at cursor 900 mixes 100, then it stops and rewinds; the other 412 output frames keep what
// other sounds added.
void mixInto(float *out, size_t frames, int channels, SoundBuffer &s) {
    size_t n = std::min(frames, s.frames - s.cursor);
    const float *src = s.samples.data() + s.cursor * static_cast<size_t>(channels);
    for (size_t i = 0; i < n * static_cast<size_t>(channels); ++i) out[i] += src[i];
    s.cursor += n;
    if (s.cursor >= s.frames) {
        s.playing = false;
        s.cursor = 0;
    }
}

void audioCallback(void *, Uint8 *stream, int len) {
    Mixer &m = mixer();
    auto *out = reinterpret_cast<float *>(stream);
    size_t samples = static_cast<size_t>(len) / sizeof(float);
    // Silence is written first, so a callback with no channels known or no sound playing still
    // hands SDL zeros.
    std::fill(out, out + samples, 0.0f);
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.channels <= 0) return;
    size_t frames = samples / static_cast<size_t>(m.channels);
    for (auto &entry : m.sounds)
        if (entry.second->playing) mixInto(out, frames, m.channels, *entry.second);
    // Summed sounds can leave [-1, 1], so each sample is clamped once all are mixed.
    for (size_t i = 0; i < samples; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace

void closeAudioDevice() {
    Mixer &m = mixer();
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Taken out and zeroed under the lock so a later InitAudioDevice sees no device; rate and
        // channels keep their values.
        device = m.device;
        m.device = 0;
    }
    // Outside the lock: closing waits for a running callback, which takes it.
    if (device) SDL_CloseAudioDevice(device);
}

namespace {

const char *formatName(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_F32LSB: return "f32le";
        case AUDIO_F32MSB: return "f32be";
        case AUDIO_S16LSB: return "s16le";
        case AUDIO_S16MSB: return "s16be";
        case AUDIO_S32LSB: return "s32le";
        case AUDIO_U8: return "u8";
        default: return "unknown";
    }
}

// One input sample as a float in [-1, 1).
float sampleAt(const Wave &w, size_t index) {
    switch (w.sampleSize) {
        // Example: 8-bit samples are unsigned around 128, so byte 0 gives -1 and 255 gives
        // 0.9921875; 16-bit -32768 gives -1; 32-bit is read as a float. `index` counts samples,
        // not frames.
        case 8: return (static_cast<float>(static_cast<const unsigned char *>(w.data)[index]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<const std::int16_t *>(w.data)[index]) / 32768.0f;
        default: return static_cast<const float *>(w.data)[index];
    }
}

// Frame `frame` of the wave on channel `channel` of the output layout.
float channelSample(const Wave &w, size_t frame, int channel, int out_channels) {
    // Mono is copied to every output channel; stereo into mono is averaged, so (0.2, 0.6) gives
    // 0.4; stereo into two or more channels puts right on channel 1 and every later one.
    size_t base = frame * w.channels;
    if (w.channels == 1) return sampleAt(w, base);
    if (out_channels == 1) return 0.5f * (sampleAt(w, base) + sampleAt(w, base + 1));
    return sampleAt(w, base + static_cast<size_t>(std::min(channel, 1)));
}

// The wave's frames as floats in the output's channel layout, so the
// resampling loop below reads plain memory.
std::vector<float> framesInLayout(const Wave &w, int channels) {
    const size_t frames = w.frameCount;
    std::vector<float> in(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            in[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = channelSample(w, i, c, channels);
    return in;
}

// Converts to the device layout with linear interpolation between frames.
std::vector<float> convertWave(const Wave &w, int rate, int channels, size_t &out_frames) {
    // Example: 11025 frames at 22050 Hz to 48000 Hz give 11025 * 48000 / 22050 = 24000 frames,
    // multiplied in 64 bits; step is 0.459375, so output frame 1 lies that far from input frame 0
    // toward frame 1.
    out_frames = static_cast<size_t>(static_cast<std::uint64_t>(w.frameCount) * static_cast<std::uint64_t>(rate) /
                                     w.sampleRate);
    const std::vector<float> in = framesInLayout(w, channels);
    const size_t ch = static_cast<size_t>(channels);
    const size_t last = static_cast<size_t>(w.frameCount) - 1;
    std::vector<float> out(out_frames * ch);
    double step = static_cast<double>(w.sampleRate) / rate;
    for (size_t j = 0; j < out_frames; ++j) {
        double pos = static_cast<double>(j) * step;
        size_t i0 = std::min(static_cast<size_t>(pos), last);
        // Near the end i0 + 1 is clamped to the last input frame, so the final output frames
        // repeat it rather than read past the array.
        size_t i1 = std::min(i0 + 1, last);
        float frac = static_cast<float>(pos - static_cast<double>(i0));
        for (size_t c = 0; c < ch; ++c) {
            float a = in[i0 * ch + c];
            float b = in[i1 * ch + c];
            out[j * ch + c] = a + (b - a) * frac;
        }
    }
    return out;
}

bool waveUsable(const Wave &w) {
    bool size_ok = w.sampleSize == 8 || w.sampleSize == 16 || w.sampleSize == 32;
    // Checked before conversion: frameCount above zero keeps `last` in convertWave from wrapping,
    // and sampleRate above zero keeps the divisions defined.
    return w.data && w.frameCount > 0 && w.sampleRate > 0 && size_ok && (w.channels == 1 || w.channels == 2);
}

}  // namespace
}  // namespace rl

using namespace rl;

extern "C" {

void InitAudioDevice(void) {
    // Two threads opening the device at once must not both open one.
    static std::mutex opening;
    std::lock_guard<std::mutex> open_lock(opening);
    // The `opening` lock covers the whole slow open, while m.mutex is taken only for the check and
    // the final store, so the mixer lock is never held across SDL's open.
    Mixer &m = mixer();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (m.device) {
            logLine(LogLevel::warning, "AUDIO: Device already initialized");
            return;
        }
    }
    prepareSdl();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logLine(LogLevel::warning, "AUDIO: Failed to initialize audio device: %s", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = kDeviceChannels;
    want.samples = kPeriodFrames;
    want.callback = audioCallback;
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts to the requested float format itself, so the callback
    // can read the stream as floats.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        logLine(LogLevel::warning, "AUDIO: Failed to initialize audio device: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.device = device;
        m.rate = have.freq;
        m.channels = have.channels;
    }
    logLine(LogLevel::info, "AUDIO: Device initialized successfully");
    logLine(LogLevel::info, "AUDIO: Driver: %s", SDL_GetCurrentAudioDriver());
    logLine(LogLevel::info, "AUDIO: Format: %s, %i channels, %i Hz, period %i frames", formatName(have.format),
            have.channels, have.freq, have.samples);
    // SDL opens a device paused; it is unpaused only after rate and channels are stored, so the
    // callback's first run sees them.
    SDL_PauseAudioDevice(device, 0);
}

Sound LoadSoundFromWave(Wave wave) {
    Mixer &m = mixer();
    int rate = 0;
    int channels = 0;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        rate = m.rate;
        channels = m.channels;
    }
    // Rate and channels were copied under the lock and conversion runs without it, so mixing is
    // not held up; 0 means no device has been opened.
    if (rate == 0) {
        logLine(LogLevel::warning, "SOUND: No audio device, sound not created");
        return Sound{};
    }
    if (!waveUsable(wave)) {
        logLine(LogLevel::warning, "SOUND: Unsupported wave (%u frames, %u Hz, %u bits, %u channels)",
                wave.frameCount, wave.sampleRate, wave.sampleSize, wave.channels);
        return Sound{};
    }
    std::uint64_t frames = static_cast<std::uint64_t>(wave.frameCount) * static_cast<std::uint64_t>(rate) /
                           wave.sampleRate;
    // The frame count must fit Sound::frameCount, an unsigned int, and zero frames would give an
    // empty sound.
    if (frames == 0 || frames > UINT32_MAX) {
        logLine(LogLevel::warning, "SOUND: Wave of %u frames at %u Hz does not fit a sound", wave.frameCount,
                wave.sampleRate);
        return Sound{};
    }
    std::unique_ptr<SoundBuffer> buffer;
    try {
        buffer = std::make_unique<SoundBuffer>();
        buffer->samples = convertWave(wave, rate, channels, buffer->frames);
    } catch (const std::bad_alloc &) {
        logLine(LogLevel::warning, "SOUND: Out of memory for a sound of %llu frames",
                static_cast<unsigned long long>(frames));
        return Sound{};
    }
    Sound sound{};
    sound.frameCount = static_cast<unsigned int>(buffer->frames);
    sound.stream.sampleRate = static_cast<unsigned int>(rate);
    sound.stream.sampleSize = 32;
    sound.stream.channels = static_cast<unsigned int>(channels);
    std::lock_guard<std::mutex> lock(m.mutex);
    std::uintptr_t handle = m.next_handle++;
    try {
        m.sounds.emplace(handle, std::move(buffer));
    } catch (const std::bad_alloc &) {
        return Sound{};
    }
    sound.stream.buffer = reinterpret_cast<rAudioBuffer *>(handle);
    return sound;
}

void PlaySound(Sound sound) {
    Mixer &m = mixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (SoundBuffer *s = findLocked(m, sound)) {
        // Playing again restarts from the first frame even while already playing.
        s->cursor = 0;
        s->playing = true;
    }
}

void StopSound(Sound sound) {
    Mixer &m = mixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (SoundBuffer *s = findLocked(m, sound)) {
        s->playing = false;
        s->cursor = 0;
    }
}

bool IsSoundPlaying(Sound sound) {
    Mixer &m = mixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    SoundBuffer *s = findLocked(m, sound);
    return s && s->playing;
}

void UnloadSound(Sound sound) {
    Mixer &m = mixer();
    std::unique_ptr<SoundBuffer> doomed;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = m.sounds.find(reinterpret_cast<std::uintptr_t>(sound.stream.buffer));
        if (it == m.sounds.end()) return;
        // Moved out under the lock and freed when `doomed` leaves scope after the lock is
        // released, so the callback never waits on the free and can no longer reach the buffer.
        doomed = std::move(it->second);
        m.sounds.erase(it);
    }
}

}  // extern "C"
