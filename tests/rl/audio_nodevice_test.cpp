// Without an audio device every sound call is a quiet no-op.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rl/raylib.h"

namespace {

TEST(NoAudioDevice, SoundsAreNeverCreatedAndNeverPlay) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    InitAudioDevice();  // fails, logs, returns

    std::vector<int16_t> data(800, 1000);
    Sound s = LoadSoundFromWave(Wave{800, 8000, 16, 1, data.data()});
    EXPECT_EQ(s.stream.buffer, nullptr);
    PlaySound(s);
    EXPECT_FALSE(IsSoundPlaying(s));
    StopSound(s);
    UnloadSound(s);
}

}  // namespace
