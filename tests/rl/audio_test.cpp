// The mixer heard through SDL's "disk" driver, which writes the device's
// output to a file in real time.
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

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Device &d = device();
        ASSERT_EQ(d.format, "f32le") << "the device's log line names its format";
        ASSERT_EQ(d.channels, 2);
        ASSERT_GT(d.rate, 0);
    }

    // Frames written to the file so far.
    static size_t framesWritten() {
        std::ifstream f(device().file, std::ios::binary | std::ios::ate);
        return f ? static_cast<size_t>(f.tellg()) / (sizeof(float) * 2) : 0;
    }

    static std::vector<float> readFrom(size_t frame) {
        std::ifstream f(device().file, std::ios::binary);
        f.seekg(static_cast<std::streamoff>(frame * sizeof(float) * 2));
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }

    static bool waitUntilSilent(Sound s, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (IsSoundPlaying(s)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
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

    std::this_thread::sleep_for(50ms);
    size_t start = framesWritten();
    PlaySound(quiet);
    PlaySound(loud);
    ASSERT_TRUE(waitUntilSilent(quiet, 5000ms));
    std::this_thread::sleep_for(150ms);  // let the file catch up
    std::vector<float> out = readFrom(start);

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

TEST_F(AudioTest, PlayingEndsWithTheSoundAndPlayRestartsFromTheStart) {
    std::vector<int16_t> data;
    Sound s = flatMono16(1000, 22050, 0.25, data);
    ASSERT_NE(s.stream.buffer, nullptr);
    EXPECT_FALSE(IsSoundPlaying(s));

    auto t0 = std::chrono::steady_clock::now();
    PlaySound(s);
    EXPECT_TRUE(IsSoundPlaying(s));
    ASSERT_TRUE(waitUntilSilent(s, 3000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);

    // Half way through a 2 s sound, play it again: it then lasts 2 s more,
    // not the 1.5 s left of the first start.
    std::vector<int16_t> long_data;
    Sound long_sound = flatMono16(1000, 8000, 2.0, long_data);
    PlaySound(long_sound);
    std::this_thread::sleep_for(500ms);
    auto restart = std::chrono::steady_clock::now();
    PlaySound(long_sound);
    ASSERT_TRUE(waitUntilSilent(long_sound, 6000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - restart, 1900ms);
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
