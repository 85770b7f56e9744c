// The mixer heard through SDL's "disk" driver, which writes the device's
// output to a file in real time. Every check is on the samples written and
// waits on the device's progress, never on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "rl/raylib.h"
#include "tests/rl/x_display.h"

namespace {

using namespace std::chrono_literals;

struct Device {
    std::string file;
    int rate = 0;
    int channels = 0;
    std::string format;
};

// Opens the device once per process and reads its format from the log line.
const Device &device() {
    static const Device d = [] {
        Device dev;
        std::string dir = rltest::makeTempDir("audio");
        dev.file = dir + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dev.file.c_str(), 1);
        testing::internal::CaptureStdout();
        InitAudioDevice();
        std::string log = testing::internal::GetCapturedStdout();
        size_t at = log.find("AUDIO: Format: ");
        char format[16] = {};
        if (at != std::string::npos &&
            std::sscanf(log.c_str() + at, "AUDIO: Format: %15[^,], %d channels, %d Hz", format, &dev.channels,
                        &dev.rate) == 3)
            dev.format = format;
        return dev;
    }();
    return d;
}

// Frames written to the file so far.
size_t framesWritten() {
    std::ifstream f(device().file, std::ios::binary | std::ios::ate);
    return f ? static_cast<size_t>(f.tellg()) / (sizeof(float) * 2) : 0;
}

std::vector<float> readFromFile(size_t frame) {
    std::ifstream f(device().file, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(frame * sizeof(float) * 2));
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Waits for `done` while the device plays on. The disk driver writes one
// period after another, however busy the machine, so the file's growth
// is the device's own clock: the wait gives up only once the device has
// played `seconds` more without `done` holding.
template <class Done>
bool waitWhileDevicePlays(Done done, double seconds) {
    const size_t give_up = framesWritten() + static_cast<size_t>(seconds * device().rate);
    while (!done()) {
        if (framesWritten() > give_up) return false;
        std::this_thread::sleep_for(2ms);  // pacing only
    }
    return true;
}

bool waitUntilSilent(Sound s, double seconds) {
    return waitWhileDevicePlays([s] { return !IsSoundPlaying(s); }, seconds);
}

// Waits until the file holds what the mixer has made so far and
// `seconds` more: the device's buffer in flight is written by then.
void letTheFileCatchUp(double seconds) {
    const size_t target = framesWritten() + static_cast<size_t>(seconds * device().rate);
    while (framesWritten() < target) std::this_thread::sleep_for(2ms);
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Device &d = device();
        ASSERT_EQ(d.format, "f32le") << "the device's log line names its format";
        ASSERT_EQ(d.channels, 2);
        ASSERT_GT(d.rate, 0);
    }
};

// A constant-level mono 16-bit wave.
Sound flatMono16(int16_t level, unsigned rate, double seconds, std::vector<int16_t> &data) {
    data.assign(static_cast<size_t>(rate * seconds), level);
    Wave w{static_cast<unsigned>(data.size()), rate, 16, 1, data.data()};
    return LoadSoundFromWave(w);
}

TEST_F(AudioTest, TwoSoundsMixAndEachIsConvertedToTheDeviceFormat) {
    std::vector<int16_t> mono;
    Sound quiet = flatMono16(8192, 8000, 0.4, mono);  // 0.25 on both channels
    // 8-bit stereo at 11025 Hz: +0.5 left, -0.5 right, for 0.2 s.
    std::vector<uint8_t> stereo(2 * 2205);
    for (size_t i = 0; i < stereo.size(); i += 2) {
        stereo[i] = 192;
        stereo[i + 1] = 64;
    }
    Sound loud = LoadSoundFromWave(Wave{2205, 11025, 8, 2, stereo.data()});
    ASSERT_NE(quiet.stream.buffer, nullptr);
    ASSERT_NE(loud.stream.buffer, nullptr);
    const int rate = device().rate;
    EXPECT_EQ(quiet.frameCount, static_cast<unsigned>(rate * 0.4));
    EXPECT_EQ(loud.frameCount, static_cast<unsigned>(rate * 0.2));

    size_t start = framesWritten();
    PlaySound(quiet);
    PlaySound(loud);
    ASSERT_TRUE(waitUntilSilent(quiet, 20.0));
    letTheFileCatchUp(0.2);
    std::vector<float> out = readFromFile(start);

    size_t first = 0;
    while (first * 2 < out.size() && std::abs(out[first * 2]) < 0.01f) ++first;
    ASSERT_LT(first * 2, out.size()) << "nothing was played";
    const size_t margin = 1100;  // the two starts may fall into different periods
    const size_t both_end = first + static_cast<size_t>(rate * 0.2);
    const size_t quiet_end = first + static_cast<size_t>(rate * 0.4);
    ASSERT_GT(out.size(), 2 * (quiet_end + margin));
    auto expectLevel = [&](size_t from, size_t to, float left, float right, const char *what) {
        for (size_t f = from; f < to; ++f) {
            ASSERT_NEAR(out[2 * f], left, 0.01f) << what << " frame " << f - first;
            ASSERT_NEAR(out[2 * f + 1], right, 0.01f) << what << " frame " << f - first;
        }
    };
    expectLevel(first + margin, both_end - margin, 0.75f, -0.25f, "both");
    expectLevel(both_end + margin, quiet_end - margin, 0.25f, 0.25f, "quiet alone");
    expectLevel(quiet_end + margin, quiet_end + 2 * margin, 0.0f, 0.0f, "after");
    UnloadSound(quiet);
    UnloadSound(loud);
}

// A rising ramp at the device's own rate, so that each frame of the output
// tells which frame of the sound it is.
std::vector<int16_t> ramp(double seconds) {
    std::vector<int16_t> data(static_cast<size_t>(device().rate * seconds));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(1000 + i * 30000 / data.size());
    return data;
}

// The left channel of the device's output from `frame` on, as 16-bit values.
std::vector<int> playedFrom(size_t frame) {
    std::vector<float> out = readFromFile(frame);
    std::vector<int> left(out.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int>(std::lround(out[2 * i] * 32768.0f));
    return left;
}

// Where `sound` first appears in `played`: the first frame that is not silence.
size_t firstSound(const std::vector<int> &played) {
    size_t f = 0;
    while (f < played.size() && played[f] == 0) ++f;
    return f;
}

// How many frames from `at` on match `sound` from its start.
size_t matchingFrames(const std::vector<int> &played, size_t at, const std::vector<int16_t> &sound) {
    size_t n = 0;
    while (at + n < played.size() && n < sound.size() && played[at + n] == sound[n]) ++n;
    return n;
}

TEST_F(AudioTest, PlayingEndsWithTheSoundAndPlayRestartsFromTheStart) {
    // Played once: the device plays every frame of it, then silence, and the
    // sound is playing until then.
    std::vector<int16_t> data = ramp(0.25);
    Sound s = LoadSoundFromWave(Wave{static_cast<unsigned>(data.size()), static_cast<unsigned>(device().rate), 16, 1,
                                     data.data()});
    ASSERT_NE(s.stream.buffer, nullptr);
    ASSERT_EQ(s.frameCount, data.size());
    EXPECT_FALSE(IsSoundPlaying(s));
    size_t start = framesWritten();
    PlaySound(s);
    EXPECT_TRUE(IsSoundPlaying(s));
    ASSERT_TRUE(waitUntilSilent(s, 20.0));
    letTheFileCatchUp(0.2);
    std::vector<int> played = playedFrom(start);
    size_t first = firstSound(played);
    ASSERT_LT(first, played.size()) << "nothing was played";
    EXPECT_EQ(matchingFrames(played, first, data), data.size());
    ASSERT_GT(played.size(), first + data.size());
    EXPECT_EQ(played[first + data.size()], 0) << "silence follows the sound";

    // Played again part way through a 2 s sound: the output breaks off and
    // plays the whole sound from its first frame, then stops.
    std::vector<int16_t> long_data = ramp(2.0);
    Sound long_sound = LoadSoundFromWave(Wave{static_cast<unsigned>(long_data.size()),
                                              static_cast<unsigned>(device().rate), 16, 1, long_data.data()});
    start = framesWritten();
    PlaySound(long_sound);
    ASSERT_TRUE(waitWhileDevicePlays([&] { return framesWritten() > start + long_data.size() / 4; }, 20.0));
    PlaySound(long_sound);
    ASSERT_TRUE(waitUntilSilent(long_sound, 20.0));
    letTheFileCatchUp(0.2);
    played = playedFrom(start);
    first = firstSound(played);
    size_t before_restart = matchingFrames(played, first, long_data);
    EXPECT_GT(before_restart, 0u);
    ASSERT_LT(before_restart, long_data.size()) << "the second play came after the end of the first";
    EXPECT_EQ(matchingFrames(played, first + before_restart, long_data), long_data.size());
    ASSERT_GT(played.size(), first + before_restart + long_data.size());
    EXPECT_EQ(played[first + before_restart + long_data.size()], 0);
    UnloadSound(long_sound);

    PlaySound(s);
    StopSound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
    UnloadSound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
}

TEST_F(AudioTest, SoundsArePlayedAndUnloadedFromTwoThreadsAtOnce) {
    std::vector<int16_t> data(2000, 3000);
    std::vector<Sound> sounds;
    for (int i = 0; i < 40; ++i) sounds.push_back(LoadSoundFromWave(Wave{2000, 44100, 16, 1, data.data()}));

    std::thread player([&] {
        for (int round = 0; round < 200; ++round) {
            for (const Sound &s : sounds) {
                PlaySound(s);
                (void)IsSoundPlaying(s);
            }
            std::this_thread::yield();
        }
    });
    std::thread unloader([&] {
        for (const Sound &s : sounds) {
            // A sound of the unloading thread's own, played while it unloads.
            Sound own = LoadSoundFromWave(Wave{2000, 44100, 16, 1, data.data()});
            PlaySound(own);
            UnloadSound(s);
            StopSound(own);
            UnloadSound(own);
            std::this_thread::sleep_for(1ms);
        }
    });
    player.join();
    unloader.join();

    Sound fresh = LoadSoundFromWave(Wave{2000, 44100, 16, 1, data.data()});
    PlaySound(fresh);
    EXPECT_TRUE(IsSoundPlaying(fresh));
    for (const Sound &s : sounds) {
        PlaySound(s);  // stale copies are ignored, never confused with `fresh`
        EXPECT_FALSE(IsSoundPlaying(s));
    }
    UnloadSound(fresh);
}

TEST_F(AudioTest, UnusableWavesGiveNoSound) {
    std::vector<int16_t> data(100, 0);
    const Wave bad[] = {
        {100, 8000, 16, 1, nullptr},      // no data
        {0, 8000, 16, 1, data.data()},    // no frames
        {100, 0, 16, 1, data.data()},     // no rate
        {100, 8000, 12, 1, data.data()},  // odd sample size
        {50, 8000, 16, 3, data.data()},   // three channels
        // More frames at the device rate than a sound can count (refused
        // before any sample is read).
        {4000000000u, 1000, 16, 1, data.data()},
    };
    for (const Wave &w : bad) {
        Sound s = LoadSoundFromWave(w);
        EXPECT_EQ(s.stream.buffer, nullptr);
        PlaySound(s);
        EXPECT_FALSE(IsSoundPlaying(s));
        UnloadSound(s);
    }
}

}  // namespace
