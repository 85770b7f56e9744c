// The plain interface: arguments, settings, the say pipeline and its memory.
#include <gtest/gtest.h>
#include <synth.h>

#include <string>
#include <thread>
#include <vector>

#include "synth/src/engine_alloc.h"

namespace {

// Holds one engineSay result, with the samples copied out of library memory.
struct Said {
  std::int32_t status;
  std::vector<std::int16_t> samples;
  std::uint64_t count;
  std::uint32_t rate;
};

// Copies the samples and frees them with their count before returning, so the fixture's leak check
// balances. On failure or zero samples, nothing is copied or freed.
Said say(Engine* engine, const std::string& text) {
  Said s{};
  std::int16_t* samples = nullptr;
  s.status = engineSay(engine, text.data(), text.size(), &samples, &s.count, &s.rate);
  if (s.status == 0 && s.count > 0) {
    s.samples.assign(samples, samples + s.count);
    engineFreeSamples(samples, s.count);
  }
  return s;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { live_before_ = libraryLiveBytes(); }
  void TearDown() override {
    // Fault injection is switched off first, so a failing test cannot make later allocations fail.
    libraryFailAfter(-1);
    EXPECT_EQ(libraryLiveBytes(), live_before_) << "the library leaked";
  }
  std::int64_t live_before_ = 0;
};

TEST_F(EngineTest, MissingArgumentsGiveMinusOneAndWriteNothing) {
  Engine* e = engineCreate(0);
  ASSERT_NE(e, nullptr);
  // These sentinel values detect any write to an output when an argument is missing.
  std::int16_t* samples = reinterpret_cast<std::int16_t*>(0x1);
  std::uint64_t count = 77;
  std::uint32_t rate = 77;
  EXPECT_EQ(engineSay(nullptr, "hi", 2, &samples, &count, &rate), -1);
  EXPECT_EQ(engineSay(e, nullptr, 0, &samples, &count, &rate), -1);
  EXPECT_EQ(samples, reinterpret_cast<std::int16_t*>(0x1));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(rate, 77u);
  EngineSettings s{};
  EXPECT_EQ(engineSetSettings(nullptr, &s), -1);
  EXPECT_EQ(engineSetSettings(e, nullptr), -1);
  EXPECT_EQ(engineGetSettings(nullptr, &s), -1);
  EXPECT_EQ(engineGetSettings(e, nullptr), -1);
  // A null engine and null samples are accepted and do nothing.
  engineDestroy(nullptr);
  engineFreeSamples(nullptr, 10);
  engineDestroy(e);
}

TEST_F(EngineTest, EmptyAndBlankTextsGiveNoSamples) {
  Engine* e = engineCreate(0);
  // The three texts are empty, whitespace only, and a single NUL byte. The last is passed by
  // length, so it counts as one byte of text.
  for (const std::string& text : {std::string(), std::string(" \t\r\n "), std::string("\0", 1)}) {
    std::int16_t* samples = nullptr;
    std::uint64_t count = 99;
    std::uint32_t rate = 0;
    ASSERT_EQ(engineSay(e, text.data(), text.size(), &samples, &count, &rate), 0);
    EXPECT_EQ(count, 0u);
    // The rate is reported even when there are no samples.
    EXPECT_EQ(rate, 8474u);
    engineFreeSamples(samples, count);
  }
  engineDestroy(e);
}

TEST_F(EngineTest, SettingsAreNormalisedAndStored) {
  Engine* e = engineCreate(0);
  EngineSettings out{};
  ASSERT_EQ(engineGetSettings(e, &out), 0);
  EXPECT_EQ(out.fm_flag, 0);
  EXPECT_EQ(out.tone, 0);
  EXPECT_EQ(out.volume, 5);
  EXPECT_EQ(out.pitch, 5);
  EXPECT_EQ(out.speed, 5);

  struct Case {
    EngineSettings in, stored;
  } cases[] = {
      {{-4, 7, 12, -1, 9}, {0, 1, 9, 0, 9}},
      {{1, 0, 0, 9, -2147483647 - 1}, {1, 0, 0, 9, 0}},
      {{2147483647, -1, 5, 10, 4}, {1, 0, 5, 9, 4}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(engineSetSettings(e, &c.in), 0);
    ASSERT_EQ(engineGetSettings(e, &out), 0);
    EXPECT_EQ(out.fm_flag, c.stored.fm_flag);
    EXPECT_EQ(out.tone, c.stored.tone);
    EXPECT_EQ(out.volume, c.stored.volume);
    EXPECT_EQ(out.pitch, c.stored.pitch);
    EXPECT_EQ(out.speed, c.stored.speed);
  }
  engineDestroy(e);
}

TEST_F(EngineTest, SpeaksSymbolsAndRawPhonemes) {
  Engine* e = engineCreate(0);
  Said s = say(e, "% <<~hEHlOW>");
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.rate, 8474u);
  EXPECT_GT(s.count, 2000u);  // two words: well over a quarter of a second
  bool audible = false;
  for (std::int16_t v : s.samples) {
    // Samples are (byte − 128) × 256 (255 gives 32512), so each is a multiple of 256.
    EXPECT_EQ(v % 256, 0);  // converted from 8-bit samples
    audible |= v != 0;
  }
  EXPECT_TRUE(audible);
  engineDestroy(e);
}

TEST_F(EngineTest, SettingsChangeTheSound) {
  Engine* e = engineCreate(0);
  Said normal = say(e, "<<~sAAsAAsAA>");
  // Only the last value differs from the defaults; setting it to 0 stretches the same text into
  // more samples.
  EngineSettings slow{0, 0, 5, 5, 0};
  ASSERT_EQ(engineSetSettings(e, &slow), 0);
  Said slower = say(e, "<<~sAAsAAsAA>");
  ASSERT_EQ(normal.status, 0);
  ASSERT_EQ(slower.status, 0);
  EXPECT_GT(slower.count, normal.count);
  engineDestroy(e);
}

TEST_F(EngineTest, SamplesCanBeLeftInsideTheCall) {
  Engine* e = engineCreate(0);
  std::uint64_t count = 0;
  std::uint32_t rate = 0;
  const char text[] = "<<~AA>";
  // With samples null, the count and rate are still written and no sample memory stays live.
  ASSERT_EQ(engineSay(e, text, sizeof text - 1, nullptr, &count, &rate), 0);
  EXPECT_GT(count, 0u);
  EXPECT_EQ(rate, 8474u);
  engineDestroy(e);
}

TEST_F(EngineTest, SamplesOutliveTheEngineAndAnotherThreadFreesThem) {
  Engine* e = engineCreate(0);
  std::int16_t* samples = nullptr;
  std::uint64_t count = 0;
  const char text[] = "<<~AA>";
  // The rate may be null. The samples are freed after the engine is gone and on another thread.
  ASSERT_EQ(engineSay(e, text, sizeof text - 1, &samples, &count, nullptr), 0);
  engineDestroy(e);
  ASSERT_GT(count, 0u);
  std::thread([&] { engineFreeSamples(samples, count); }).join();
}

TEST_F(EngineTest, ModeOneOnlyIsMarkup) {
  // Plain mode opens a run left open by one call again in the next; the
  // pause of "<<D1" then sounds again. Markup mode does not replay.
  auto secondCall = [](std::int32_t mode) {
    Engine* e = engineCreate(mode);
    say(e, "<<D1 <<~AA>");
    Said s = say(e, "<<~AA>");
    engineDestroy(e);
    return s.count;
  };
  std::uint64_t markup = secondCall(1);
  // Modes 0, 2 and -1 all act as plain mode. The replayed pause adds more than 8000 samples, close
  // to a second at 8474 Hz.
  for (std::int32_t mode : {0, 2, -1}) EXPECT_GT(secondCall(mode), markup + 8000) << mode;
}

TEST_F(EngineTest, MarkupModeReopensOpenRunsInEveryChunk) {
  // Markup texts are cut into chunks of at most 120 bytes, and each chunk
  // opens the runs left open before it again: the pause of "<<D1" sounds
  // once per chunk (at least three here).
  std::string words;
  // Sixty "hello " make 360 bytes, so the 120-byte chunks number at least three.
  for (int i = 0; i < 60; ++i) words += "hello ";
  Engine* e = engineCreate(1);
  Said plain_words = say(e, words);
  Said with_run = say(e, "<<D1 " + words);
  engineDestroy(e);
  ASSERT_EQ(plain_words.status, 0);
  ASSERT_EQ(with_run.status, 0);
  EXPECT_GT(with_run.count, plain_words.count + 3 * 8256);
}

TEST_F(EngineTest, UnclosedRunInPlainModeEnds) {
  Engine* e = engineCreate(0);
  Said s = say(e, "say <<P3 HELLO");
  EXPECT_EQ(s.status, 0);
  // The run left open in the previous call does not make this call fail, and it still produces
  // sound.
  Said again = say(e, "%");
  EXPECT_EQ(again.status, 0);
  EXPECT_GT(again.count, 0u);
  engineDestroy(e);
}

// A number of any length is read digit by digit, and costs what any text of
// its spoken length costs: ten thousand digits give a hundred times the
// sound of a hundred.
TEST_F(EngineTest, TenThousandDigitsInARowAreSpoken) {
  auto digits = [](int n) {
    std::string run;
    // The digits cycle 0 through 9, so both runs have the same mix of digits.
    for (int i = 0; i < n; ++i) run += static_cast<char>('0' + i % 10);
    return run;
  };
  Engine* e = engineCreate(0);
  Said hundred = say(e, digits(100));
  Said long_run = say(e, digits(10000));
  engineDestroy(e);
  ASSERT_EQ(hundred.status, 0);
  ASSERT_EQ(long_run.status, 0);
  double ratio = static_cast<double>(long_run.count) / static_cast<double>(hundred.count);
  // A ratio within 5 of 100 shows that spoken length grows linearly with the number of digits.
  EXPECT_NEAR(ratio, 100.0, 5.0);
}

TEST_F(EngineTest, FrontEndFailureIsMinusThree) {
  Engine* e = engineCreate(0);
  // 600 raw bytes overflow the front end's phoneme text. The call returns -3 and leaves count and
  // samples as they were.
  std::string raw = "<<~" + std::string(600, 'b') + ">";
  std::uint64_t count = 5;
  std::int16_t* samples = nullptr;
  EXPECT_EQ(engineSay(e, raw.data(), raw.size(), &samples, &count, nullptr), -3);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(samples, nullptr);
  // The engine still works afterwards.
  EXPECT_EQ(say(e, "<<~AA>").status, 0);
  engineDestroy(e);
}

TEST_F(EngineTest, OutOfMemoryAnywhereIsMinusTwoAndLeavesNothing) {
  Engine* e = engineCreate(1);
  const std::string text = "%. <<P3 % % % % >> % <<~AAbAA> !";
  int failures = 0;
  // Each pass allows one more allocation than the last, failing the call at a later point, until
  // the first call that succeeds. Every earlier pass must return -2, leave count alone, and
  // release all it took.
  for (int allowed = 0; allowed < 200; ++allowed) {
    std::int64_t before = libraryLiveBytes();
    std::uint64_t count = 12345;
    std::int16_t* samples = nullptr;
    libraryFailAfter(allowed);
    std::int32_t status = engineSay(e, text.data(), text.size(), &samples, &count, nullptr);
    libraryFailAfter(-1);
    if (status == 0) {
      engineFreeSamples(samples, count);
      break;
    }
    ++failures;
    EXPECT_EQ(status, -2) << allowed;
    EXPECT_EQ(count, 12345u);
    EXPECT_EQ(libraryLiveBytes(), before) << allowed;
  }
  // More than three failing points show that the say pipeline allocates at several stages.
  EXPECT_GT(failures, 3);
  engineDestroy(e);
}

TEST_F(EngineTest, CreateFailsCleanly) {
  // Creation fails with 0, 1 or 2 allocations allowed, so it needs more than two. Each failure
  // must return null and leak nothing.
  for (int allowed = 0; allowed < 3; ++allowed) {
    libraryFailAfter(allowed);
    EXPECT_EQ(engineCreate(0), nullptr) << allowed;
    libraryFailAfter(-1);
  }
}

TEST_F(EngineTest, TwoEnginesOnTwoThreads) {
  auto run = [](std::uint64_t* count) {
    Engine* e = engineCreate(0);
    Said s = say(e, "% % <<~sEHvIXn> %");
    *count = s.count;
    engineDestroy(e);
  };
  std::uint64_t a = 0, b = 0, single = 0;
  // A single-threaded run gives the reference count; each concurrent engine must produce exactly
  // that count.
  run(&single);
  std::thread t1(run, &a), t2(run, &b);
  t1.join();
  t2.join();
  EXPECT_EQ(a, single);
  EXPECT_EQ(b, single);
}

}  // namespace
