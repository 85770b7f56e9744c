// Engine caches and synthesizeSound against a fake speech library.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "speech/voice_output.h"

namespace zv {
namespace {

// A scripted stand-in for the speech library.
struct Fake {
  // The failure counters count down, one failing call per unit, after which the calls succeed.
  int creates = 0, createFailures = 0;
  int settingsCalls = 0, settingsFailures = 0;
  // Holds the settings from the most recent call, kept even when that call fails.
  EngineSettings last{};
  // A nonzero status is returned by the say call in place of any output.
  int sayStatus = 0;
  std::vector<int16_t> samples;
  // Makes the say call report success with a null sample pointer.
  bool returnNull = false;
  int frees = 0;
  std::uint64_t freedCount = 0;
};
// The EngineApi entries are captureless lambdas, so they reach the current test's Fake through
// this pointer. SetUp sets it and TearDown clears it.
Fake* fake = nullptr;
// A non-null handle the Fake never dereferences; the tests compare cache.engine against it.
Engine* const kEngine = reinterpret_cast<Engine*>(0x1000);

EngineApi fakeApi() {
  return EngineApi{
      [](int32_t) -> Engine* {
        ++fake->creates;
        if (fake->createFailures > 0) {
          --fake->createFailures;
          return nullptr;
        }
        return kEngine;
      },
      [](Engine*, const EngineSettings* s) -> int32_t {
        ++fake->settingsCalls;
        fake->last = *s;
        if (fake->settingsFailures > 0) {
          --fake->settingsFailures;
          return -3;
        }
        return 0;
      },
      [](Engine*, const char*, uint64_t, int16_t** out, uint64_t* count, uint32_t* rate) -> int32_t {
        if (fake->sayStatus != 0) return fake->sayStatus;
        *rate = 8474;
        *count = fake->samples.size();
        // An empty sample list still gives a non-null pointer with count 0, unlike returnNull.
        static int16_t empty[1];
        *out = fake->returnNull ? nullptr : fake->samples.empty() ? empty : fake->samples.data();
        return 0;
      },
      [](int16_t*, uint64_t count) {
        ++fake->frees;
        // Only the count from the last free is kept.
        fake->freedCount = count;
      }};
}

class VoiceOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sounds need an open device; the dummy driver plays into nothing.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The audio device is opened once for the whole suite, on SDL's dummy driver, so no sound
    // hardware is needed.
    InitAudioDevice();
  }
  void SetUp() override { fake = &f; }
  void TearDown() override { fake = nullptr; }
  Fake f;
  EngineApi api = fakeApi();
};

TEST_F(VoiceOutput, FailedCreationIsRetriedOnTheNextCall) {
  EngineCache cache;
  f.createFailures = 1;
  // The first create fails and leaves engine null. The second call creates again instead of
  // remembering the failure.
  EXPECT_EQ(bringEngineUpToDate(cache, api, kDefaultVoiceWord).error(), Error::ZorvathEngineCreateFailed);
  EXPECT_EQ(cache.engine, nullptr);
  EXPECT_TRUE(bringEngineUpToDate(cache, api, kDefaultVoiceWord).ok());
  EXPECT_EQ(f.creates, 2);
  EXPECT_EQ(cache.engine, kEngine);
}

TEST_F(VoiceOutput, SettingsFollowTheLowFieldsAndAnyChangeReapplies) {
  EngineCache cache;
  // Read from the low nibble up, 0x01459871 gives tone 1, volume 7, pitch 8 and speed 9. The bass,
  // stereo and reverb fields sit above these and are not among the checked library settings.
  ASSERT_TRUE(bringEngineUpToDate(cache, api, 0x01459871).ok());
  EXPECT_EQ(f.last.fm_flag, 0);
  EXPECT_EQ(f.last.tone, 1);
  EXPECT_EQ(f.last.volume, 7);
  EXPECT_EQ(f.last.pitch, 8);
  EXPECT_EQ(f.last.speed, 9);
  ASSERT_TRUE(bringEngineUpToDate(cache, api, 0x01459871).ok());
  EXPECT_EQ(f.settingsCalls, 1) << "an unchanged word is not sent again";
  // Only the reverb field changes: the same library values go out again.
  ASSERT_TRUE(bringEngineUpToDate(cache, api, 0x02459871).ok());
  EXPECT_EQ(f.settingsCalls, 2);
  EXPECT_EQ(f.last.pitch, 8);
}

TEST_F(VoiceOutput, FailedSettingsKeepThePreviousWord) {
  EngineCache cache;
  ASSERT_TRUE(bringEngineUpToDate(cache, api, kDefaultVoiceWord).ok());
  f.settingsFailures = 1;
  EXPECT_EQ(bringEngineUpToDate(cache, api, 0x01455551).error(), Error::ZorvathSetSettingsFailed);
  // After a failed settings call the cache keeps the old word. The requested word therefore still
  // differs and is sent again on the next call.
  EXPECT_EQ(cache.word, kDefaultVoiceWord);
  EXPECT_TRUE(bringEngineUpToDate(cache, api, 0x01455551).ok()) << "tried again";
  EXPECT_EQ(cache.word, 0x01455551u);
}

TEST_F(VoiceOutput, NoSamplesIsNeitherSoundNorError) {
  CheckingAllocator a;
  f.returnNull = true;
  // A null sample pointer is neither freed nor treated as an error.
  SpokenSound r = synthesizeSound(&a, api, kEngine, "X", kDefaultVoiceWord);
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.error, Error::None);
  EXPECT_EQ(f.frees, 0);

  f.returnNull = false;  // a buffer with a count of 0 goes back
  r = synthesizeSound(&a, api, kEngine, "X", kDefaultVoiceWord);
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.error, Error::None);
  EXPECT_EQ(f.frees, 1);
  EXPECT_EQ(f.freedCount, 0u);
}

TEST_F(VoiceOutput, LibraryFailureIsSayFailed) {
  CheckingAllocator a;
  f.sayStatus = -2;
  SpokenSound r = synthesizeSound(&a, api, kEngine, "HELLO", kDefaultVoiceWord);
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(r.error, Error::ZorvathSayFailed);
}

TEST_F(VoiceOutput, SoundsAreMadeAndEngineBufferReturned) {
  CheckingAllocator a;
  f.samples.assign(800, 1234);
  struct Case { std::uint32_t word; unsigned channels; unsigned frames; } cases[] = {
      {0x00005550, 1, 800}, {kDefaultVoiceWord, 2, 800 + 2542}, {0x00405550, 2, 800}};
  for (const Case& c : cases) {
    SpokenSound r = synthesizeSound(&a, api, kEngine, "HELLO", c.word);
    ASSERT_TRUE(r.loaded);
    // The sound holds the frames converted to the device's rate.
    const std::uint64_t deviceRate = r.sound.stream.sampleRate;
    // For example, at a device rate of 44100, 800 frames become about 4163.
    EXPECT_NEAR(r.sound.frameCount, double(c.frames) * deviceRate / 8474, 1.0) << std::hex << c.word;
    // On every call the engine's buffer is given back with its full sample count.
    EXPECT_EQ(f.freedCount, 800u);
    UnloadSound(r.sound);
  }
  // UnloadSound releases each sound. By then every buffer taken from the CheckingAllocator must
  // have been returned.
  EXPECT_EQ(a.liveCount(), 0u) << "every working buffer released";
}

TEST(VoiceOutputLog, SayLetterErrorLine) {
  // NO_COLOR is set before capturing, so the expected line is plain text with no colour codes.
  setenv("NO_COLOR", "1", 1);
  testing::internal::CaptureStderr();
  logSayLetterError(Error::ZorvathSayFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: sayLetter: ZorvathSayFailed\n");
}

}  // namespace
}  // namespace zv
