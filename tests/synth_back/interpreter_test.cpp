// Running pieces: which segments play in which order, the controls' effect on
// the machine's state, pauses, abandoned pieces, and the guarded rerun.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "synth/src/backend_memory.h"
#include "tests/synth_back/test_voice.h"

using namespace backmem;

namespace {

// A fixed-length period of `n` samples of value `v`: played once with no ramp
// and no speed control, so it shows up in the output as exactly n times v.
TestVoice::Period mark(int n, std::uint8_t v) { return {constantSamples(n, v), false}; }

std::vector<std::uint8_t> marks(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<std::uint8_t> out;
  for (auto [n, v] : runs) out.insert(out.end(), static_cast<std::size_t>(n), static_cast<std::uint8_t>(v));
  return out;
}

TEST(Interpreter, PieceAAbAAPlaysSegmentsInOrder) {
  TestVoice voice;
  voice.setSteady(0, 7, voice.addList({mark(10, 1)}));
  voice.setTransition(0, 7, voice.addList({mark(99, 99)}));  // skipped: first phoneme
  voice.setTransition(7, 18, voice.addList({mark(11, 2)}));
  voice.setSteady(7, 18, voice.addList({mark(12, 3)}));
  voice.setTransition(18, 7, voice.addList({mark(13, 4)}));
  voice.setSteady(18, 7, voice.addList({mark(14, 5), mark(3, 6)}));
  voice.setTransition(7, 0, voice.addList({mark(15, 7)}));
  voice.setSteady(7, 0, voice.addList({mark(98, 98)}));  // skipped: last code
  BackRig rig(voice.tables());
  ASSERT_EQ(rig.say("AAbAA"), SynthError::ok);
  EXPECT_EQ(rig.output(), marks({{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 5}, {3, 6}, {15, 7}}));
  EXPECT_EQ(getU16(rig.machine.get(), kCodeCount), 4);
  EXPECT_EQ(getU8(rig.machine.get(), codeAddress(4)), 0);
  EXPECT_EQ(rig.alloc.live, static_cast<long long>(rig.samples.capacity));  // snapshot freed
}

TEST(Interpreter, SplitCodesPlayBothHalves) {
  struct Case {
    const char* text;
    int first, second;
  };
  const Case cases[] = {{"CH", 13, 24}, {"WH", 34, 36}, {"j", 19, 28}};
  for (const Case& c : cases) {
    TestVoice voice;
    voice.setSteady(0, c.first, voice.addList({mark(5, 1)}));
    voice.setTransition(c.first, c.second, voice.addList({mark(6, 2)}));
    voice.setSteady(c.first, c.second, voice.addList({mark(7, 3)}));
    voice.setTransition(c.second, 0, voice.addList({mark(8, 4)}));
    BackRig rig(voice.tables());
    ASSERT_EQ(rig.say(c.text), SynthError::ok) << c.text;
    EXPECT_EQ(rig.output(), marks({{5, 1}, {6, 2}, {7, 3}, {8, 4}})) << c.text;
  }
}

TEST(Interpreter, AbandonedPiecesPlayNothingAndAreNoError) {
  TestVoice voice;
  voice.setSteady(0, 7, voice.addList({mark(10, 1)}));
  BackRig rig(voice.tables());
  for (const char* text : {"AAUI", "AAa", "AAF", "AAM", "AA\xFF", "AA\x7F", "AAD"}) {
    EXPECT_EQ(rig.say(text), SynthError::ok) << text;
    EXPECT_EQ(rig.samples.size, 0u) << text;
  }
  EXPECT_EQ(rig.say("AA"), SynthError::ok);
  EXPECT_EQ(rig.samples.size, 10u);
}

struct PitchCase {
  const char* text;
  int pitch;
  int next;
};

TEST(Interpreter, PitchCodesSetTheNextLevel) {
  const PitchCase cases[] = {
      {"5", 5, 0},     {"9", 9, -80},  {"95", 9, -85}, {"0", 0, 100}, {"00", 0, 100},
      {"5//////////", 5, -60},  {"5\\\\\\\\\\\\\\\\\\\\", 5, 80},  {"5/\\\\", 5, 10},
  };
  TestVoice voice;
  for (const PitchCase& c : cases) {
    BackRig rig(voice.tables());
    ASSERT_EQ(rig.say(c.text, 0, c.pitch), SynthError::ok) << c.text;
    EXPECT_EQ(getI8(rig.machine.get(), kPitchNext), c.next) << c.text;
  }
  // Before any phoneme the level follows at once; after one it waits.
  BackRig rig(voice.tables());
  ASSERT_EQ(rig.say("3", 0, 5), SynthError::ok);
  EXPECT_EQ(getI8(rig.machine.get(), kPitchLevel), 20);
  ASSERT_EQ(rig.say("3AA7", 0, 5), SynthError::ok);
  EXPECT_EQ(getI8(rig.machine.get(), kPitchNext), -20);
  EXPECT_EQ(getI8(rig.machine.get(), kPitchLevel), 20);
}

TEST(Interpreter, SpeedVolumeAndToneControls) {
  TestVoice voice;
  BackEndMachine* m = nullptr;
  struct Case {
    const char* text;
    int tone, speed, volume;
    int want_speed, want_volume_in_effect;
  };
  const Case cases[] = {
      {"S5", 0, 5, 5, 5, 5},  {"S9", 0, 5, 5, 9, 5}, {"S9", 0, 7, 5, 9, 5},
      {"S0", 0, 3, 5, 0, 5},  {"V9", 0, 5, 5, 5, 9}, {"V0", 0, 5, 7, 5, 2},
      {"", 1, 5, 9, 5, 9},    // treble adds a step, clamped to row 9
      {"B", 1, 5, 9, 5, 8},   {"BT", 1, 5, 9, 5, 9}, {"T", 0, 5, 5, 5, 6},
      {"TT", 0, 5, 5, 5, 6},  {"V7", 1, 5, 5, 5, 8},
  };
  for (const Case& c : cases) {
    BackRig rig(voice.tables());
    m = rig.machine.get();
    std::string text = std::string(c.text) + "AA";
    ASSERT_EQ(rig.say(text.c_str(), static_cast<std::uint8_t>(c.tone), 5, c.speed, c.volume),
              SynthError::ok);
    EXPECT_EQ(getU16(m, kSpeedInEffect), c.want_speed) << c.text;
    EXPECT_EQ(getU16(m, kVolumeInEffect), c.want_volume_in_effect) << c.text;
  }
}

TEST(Interpreter, SpeedOffsetAppliesToOnePhoneme) {
  TestVoice voice;
  struct Case {
    const char* text;
    int offset;
  };
  for (const Case& c : {Case{"[", 5}, Case{"]", -5}, Case{"[3", 3}, Case{"]7", -7}}) {
    BackRig rig(voice.tables());
    ASSERT_EQ(rig.say(c.text), SynthError::ok);
    // The closing pause is the next phoneme and takes the offset.
    EXPECT_EQ(getI16(rig.machine.get(), kSpeedOffsetInEffect), c.offset) << c.text;
    EXPECT_EQ(getI16(rig.machine.get(), kSpeedOffset), 0) << c.text;
  }
  // "[3" consumes its digit: the pitch is untouched.
  BackRig rig(voice.tables());
  ASSERT_EQ(rig.say("[3"), SynthError::ok);
  EXPECT_EQ(getI8(rig.machine.get(), kPitchNext), 0);
}

TEST(Interpreter, PausesLastNearATenthOfASecondPerUnit) {
  struct Case {
    const char* text;
    std::size_t samples;
  };
  // 69/8 periods of 96 samples per unit, halves rounding up.
  const Case cases[] = {{"D1", 86 * 96}, {"D0", 0}, {"D12", 104 * 96}, {"D5", 431 * 96}, {"D01", 9 * 96}};
  TestVoice voice;
  for (const Case& c : cases) {
    BackRig rig(voice.tables());
    ASSERT_EQ(rig.say(c.text), SynthError::ok) << c.text;
    ASSERT_EQ(rig.samples.size, c.samples) << c.text;
    for (std::uint8_t s : rig.output()) ASSERT_EQ(s, 128) << c.text;
  }
  // A slow speed stretches a pause as it does a phoneme.
  BackRig slow(voice.tables());
  ASSERT_EQ(slow.say("D1", 0, 5, 0), SynthError::ok);
  EXPECT_GT(slow.samples.size, 86u * 96 * 3 / 2);
}

TEST(Interpreter, PauseReleasesThePreviousPhoneme) {
  TestVoice voice;
  voice.setSteady(0, 7, voice.addList({mark(4, 1)}));
  voice.setTransition(7, 0, voice.addList({mark(5, 2)}));
  voice.setSteady(7, 0, voice.addList({mark(6, 3)}));  // not played by a D pause
  BackRig rig(voice.tables());
  ASSERT_EQ(rig.say("AAD1"), SynthError::ok);
  std::vector<std::uint8_t> out = rig.output();
  ASSERT_EQ(out.size(), 4u + 5u + 86u * 96);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9), marks({{4, 1}, {5, 2}}));
}

TEST(Interpreter, CorruptPreviousCodePlaysNothing) {
  TestVoice voice;
  voice.setSteady(0, 7, voice.addList({mark(4, 1)}));
  BackRig rig(voice.tables());
  rig.attach();
  setU8(rig.machine.get(), kPrevCode, 250);  // index far outside the tables
  setU8(rig.machine.get(), kSkipTransition, 0);
  setU8(rig.machine.get(), kLastCode, 0);
  EXPECT_EQ(playPhoneme(rig.machine.get(), 7), SynthError::ok);
  EXPECT_EQ(rig.samples.size, 0u);
}

// A voice whose voiced periods of 75 samples become 0 samples long at pitch
// level -75: a plain run then emits 65,536 samples a period and runs away; the
// guarded run emits one sample a period.
TestVoice runawayVoice() {
  TestVoice voice;
  std::vector<TestVoice::Period> periods(20, TestVoice::Period{rampSamples(75, 90), true});
  std::uint16_t list = voice.addList(periods);
  voice.setSteady(0, 7, list);
  voice.setTransition(7, 7, list);
  voice.setSteady(7, 7, list);
  return voice;
}

TEST(GuardedRetry, PlainRunawayIsRedoneGuarded) {
  TestVoice voice = runawayVoice();
  std::string piece = "95" + std::string(80, 'A');  // 40 AA at level -75 (pitch 8)
  BackRig rig(voice.tables());
  std::uint8_t before[3] = {11, 22, 33};
  ASSERT_TRUE(sampleListReserve(&rig.samples, &rig.alloc.iface, 3));
  std::memcpy(rig.samples.data, before, 3);
  rig.samples.size = 3;
  ASSERT_EQ(rig.say(piece.c_str(), 0, 8), SynthError::ok);
  EXPECT_EQ(rig.machine->guarded, 0);

  // The same piece run guarded from the same state gives the same samples.
  BackRig ref(voice.tables());
  ref.machine->guarded = 1;
  ASSERT_EQ(synthesizePhonemes(ref.machine.get(), &ref.alloc.iface, &ref.samples, piece.data(),
                               static_cast<int>(piece.size()), 0, 8, 5, 5),
            SynthError::ok);
  std::vector<std::uint8_t> out = rig.output();
  ASSERT_EQ(out.size(), 3 + ref.samples.size);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3), std::vector<std::uint8_t>(before, before + 3));
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 3, out.end()), ref.output());
  EXPECT_LT(ref.samples.size, 40u * 2 * 20 * 4);  // about one sample a period plus held ones

  // A plain run of the same piece does run away.
  BackRig plain(voice.tables());
  EXPECT_EQ(synthesizePhonemes(plain.machine.get(), &plain.alloc.iface, &plain.samples, piece.data(),
                               static_cast<int>(piece.size()), 0, 8, 5, 5),
            SynthError::runaway);
}

TEST(GuardedRetry, RunawayInBothRunsIsRangeErrorWithSamplesCutBack) {
  // 85 pauses of 9.9 seconds need about 7 million steps even guarded.
  std::string piece;
  for (int i = 0; i < 85; ++i) piece += "D99";
  TestVoice voice;
  BackRig rig(voice.tables());
  ASSERT_TRUE(sampleListReserve(&rig.samples, &rig.alloc.iface, 2));
  rig.samples.data[0] = 7;
  rig.samples.data[1] = 9;
  rig.samples.size = 2;
  ASSERT_EQ(rig.say(piece.c_str()), SynthError::range_error);
  EXPECT_EQ(rig.machine->guarded, 0);
  // What is left: the two earlier samples and what the guarded run appended
  // before it ran out of steps (one step per sample plus one per period and
  // per code), not the plain run's as well.
  ASSERT_GT(rig.samples.size, 2u);
  EXPECT_EQ(rig.samples.data[0], 7);
  EXPECT_EQ(rig.samples.data[1], 9);
  std::size_t guarded = rig.samples.size - 2;
  EXPECT_LE(guarded, kStepBudget);
  EXPECT_GT(guarded, kStepBudget * 98 / 100);
  EXPECT_EQ(rig.alloc.live, static_cast<long long>(rig.samples.capacity));
}

TEST(GuardedRetry, OutOfMemory) {
  TestVoice voice;
  voice.setSteady(0, 7, voice.addList({mark(10, 1)}));
  {
    BackRig rig(voice.tables());
    rig.alloc.fail_after = 0;  // the snapshot
    EXPECT_EQ(rig.say("AA"), SynthError::out_of_memory);
    EXPECT_EQ(rig.samples.size, 0u);
    EXPECT_EQ(rig.alloc.live, 0);
  }
  {
    BackRig rig(voice.tables());
    rig.alloc.fail_after = 1;  // the sample list
    EXPECT_EQ(rig.say("AA"), SynthError::out_of_memory);
    EXPECT_EQ(rig.alloc.live, 0);  // the snapshot went back
  }
}

}  // namespace
