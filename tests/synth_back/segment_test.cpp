// Period output: sample counts for voiced and fixed periods under the pitch
// glide, the speed control and the two modes; ramps; treble and volume; steps.
#include <gtest/gtest.h>

#include <vector>

#include "synth/src/backend_memory.h"
#include "synth/src/segment.h"
#include "tests/synth_back/test_voice.h"

using namespace backmem;

namespace {

// A machine ready to render lists, with the state a phoneme sets up: neutral
// speed (no period dropped or repeated), bass, volume row 5, the given pitch.
struct SegmentRig {
  TestVoice voice;
  std::unique_ptr<BackRig> rig;
  BackEndMachine* m = nullptr;

  void start(int pitch_level, int speed_index = 5) {
    rig = std::make_unique<BackRig>(voice.tables());
    rig->attach();
    m = rig->machine.get();
    setU8(m, kPitchLevel, static_cast<std::uint8_t>(pitch_level));
    setU8(m, kPitchTarget, static_cast<std::uint8_t>(pitch_level));
    setU16(m, kSpeedInEffect, static_cast<std::uint16_t>(speed_index));
    setU16(m, kSpeedAccumulator, kSpeedTable[speed_index]);
    setU16(m, kVolumeInEffect, 5);
    setU8(m, kLastRaw, 128);
    setU8(m, kLastOutput, 128);
    setU8(m, kTreblePrev, 128);
  }
  SynthError render(std::uint16_t list) { return renderSegment(m, list); }
  std::vector<std::uint8_t> out() const { return rig->output(); }
  bool rampClear() const {
    for (int i = 0; i < 256; ++i)
      if (getU8(m, kRamp + i) != 0) return false;
    return true;
  }
};

TestVoice::Period voiced(std::vector<std::uint8_t> s) { return {std::move(s), true}; }
TestVoice::Period fixedPeriod(std::vector<std::uint8_t> s) { return {std::move(s), false}; }

TEST(RenderSegment, EndMarkerFirstPlaysNothingForOneStep) {
  SegmentRig s;
  std::uint16_t list = s.voice.addEmptyList();
  s.start(0);
  EXPECT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.rig->samples.size, 0u);
  EXPECT_EQ(s.m->step_count, 1u);
}

TEST(RenderSegment, StepsAreCountedPerRecordPeriodAndSample) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({voiced(constantSamples(60, 128))});
  s.start(0);
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.rig->samples.size, 60u);
  // Record, period, 60 samples, then the end marker.
  EXPECT_EQ(s.m->step_count, 63u);
}

TEST(RenderSegment, VoicedLengthAtHigherPitch) {
  struct Case {
    int natural, level;
    bool guarded;
    std::size_t samples;
  };
  const Case cases[] = {
      {60, -20, false, 60},   // short periods are never shortened
      {74, -20, false, 74},
      {100, -20, false, 80},
      {80, -85, true, 1},     // clamped
      {80, -85, false, 251},  // the low byte of -5
      {75, -75, true, 1},
      {75, -75, false, 65536},  // a zero length runs on through the memory
  };
  for (const Case& c : cases) {
    SegmentRig s;
    std::uint16_t list = s.voice.addList({voiced(rampSamples(c.natural, 100))});
    s.start(c.level);
    s.m->guarded = c.guarded;
    ASSERT_EQ(s.render(list), SynthError::ok) << c.natural << " " << c.level;
    EXPECT_EQ(s.rig->samples.size, c.samples) << c.natural << " " << c.level;
  }
}

TEST(RenderSegment, ShortenedPeriodEndsOnItsNaturalLastSample) {
  struct Case {
    int start, slope;  // period samples start + slope * i, 100 of them
    int ramp_len;
    std::vector<std::uint8_t> tail;  // out[58..61] and out[78..79]
  };
  // Kept to 80 samples, the period's last sample is pulled 20 steps towards
  // the natural last sample, and the correction fades backwards by one a
  // sample: 21 entries (20..0) for a rise, 20 (-20..-1) for a fall.
  const Case cases[] = {
      {60, 1, 21, {118, 119, 121, 123, 157, 159}},
      {200, -1, 20, {142, 141, 139, 137, 103, 101}},
  };
  for (const Case& c : cases) {
    SegmentRig s;
    std::vector<std::uint8_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<std::uint8_t>(c.start + c.slope * i));
    std::uint16_t list = s.voice.addList({voiced(wave)});
    s.start(-20);
    setU8(s.m, kLastRaw, wave[0]);  // no start ramp
    ASSERT_EQ(s.render(list), SynthError::ok);
    std::vector<std::uint8_t> out = s.out();
    ASSERT_EQ(out.size(), 80u);
    EXPECT_EQ(out[0], wave[0]);
    EXPECT_EQ((std::vector<std::uint8_t>{out[58], out[59], out[60], out[61], out[78], out[79]}), c.tail)
        << c.start;
    EXPECT_EQ(getU16(s.m, kEndRampLen), c.ramp_len) << c.start;
    EXPECT_TRUE(s.rampClear());
  }
}

TEST(RenderSegment, LowerVoiceHoldsThePreviousSample) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({voiced(constantSamples(80, 128))});
  s.start(10);
  setU8(s.m, kLastOutput, 77);
  ASSERT_EQ(s.render(list), SynthError::ok);
  std::vector<std::uint8_t> out = s.out();
  ASSERT_EQ(out.size(), 90u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 77);
  EXPECT_EQ(out[10], 128);
}

TEST(RenderSegment, PitchGlide) {
  // Rising levels (lower voices) show as held samples before each period.
  SegmentRig up;
  std::uint16_t list = up.voice.addList({voiced(constantSamples(50, 128)), voiced(constantSamples(50, 128)),
                                         voiced(constantSamples(50, 128))});
  up.start(0);
  setU8(up.m, kPitchTarget, 30);
  ASSERT_EQ(up.render(list), SynthError::ok);
  EXPECT_EQ(up.rig->samples.size, (2 + 50) + (4 + 50) + (6 + 50u));
  EXPECT_EQ(getI8(up.m, kPitchLevel), 6);

  // Falling levels shorten long periods: -2, -4, -6.
  SegmentRig down;
  std::uint16_t list2 = down.voice.addList({voiced(constantSamples(100, 128)), voiced(constantSamples(100, 128)),
                                            voiced(constantSamples(100, 128))});
  down.start(0);
  setU8(down.m, kPitchTarget, static_cast<std::uint8_t>(-30));
  ASSERT_EQ(down.render(list2), SynthError::ok);
  EXPECT_EQ(down.rig->samples.size, 98u + 96u + 94u);
  EXPECT_EQ(getI8(down.m, kPitchLevel), -6);

  // Close to the target the step is still at least one.
  SegmentRig near;
  std::uint16_t list3 = near.voice.addList({voiced(constantSamples(50, 128))});
  near.start(0);
  setU8(near.m, kPitchTarget, 1);
  ASSERT_EQ(near.render(list3), SynthError::ok);
  EXPECT_EQ(getI8(near.m, kPitchLevel), 1);
}

TEST(RenderSegment, SpeedExtremes) {
  struct Case {
    int speed_index;
    std::size_t periods_out;
  };
  // Six voiced periods: index 9 drops every second, index 0 doubles all
  // after the first, 5 leaves them alone, 7 drops one in four and 4 repeats
  // one in six.
  const Case cases[] = {{9, 3}, {0, 11}, {5, 6}, {7, 5}, {4, 7}};
  for (const Case& c : cases) {
    SegmentRig s;
    std::vector<TestVoice::Period> periods(6, voiced(constantSamples(40, 128)));
    std::uint16_t list = s.voice.addList(periods);
    s.start(0, c.speed_index);
    ASSERT_EQ(s.render(list), SynthError::ok);
    EXPECT_EQ(s.rig->samples.size, 40 * c.periods_out) << c.speed_index;
  }
}

TEST(RenderSegment, RepeatedFixedPeriodIsAnEighthShorter) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({fixedPeriod(constantSamples(40, 128))});
  s.start(0, 0);
  setU8(s.m, kSilentSegment, 1);     // pauses are under the speed control
  setU16(s.m, kSpeedAccumulator, 16);  // about to run out: the period repeats
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.rig->samples.size, 40u + 35u);
}

TEST(RenderSegment, FixedPeriodOutsidePausesIgnoresSpeed) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({fixedPeriod(constantSamples(40, 128)), fixedPeriod(constantSamples(40, 128))});
  s.start(0, 9);
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.rig->samples.size, 80u);
}

TEST(EmitPeriod, TrebleOfAConstantSignalIsSilence) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({fixedPeriod(constantSamples(30, 200))});
  s.start(0);
  setU16(s.m, kToneInEffect, 1);
  setU8(s.m, kTreblePrev, 200);
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.out(), constantSamples(30, 128));
  // A step in the signal shows as a single spike of its size, inverted.
  SegmentRig step;
  std::uint16_t list2 = step.voice.addList({fixedPeriod({128, 128, 138, 138})});
  step.start(0);
  setU16(step.m, kToneInEffect, 1);
  ASSERT_EQ(step.render(list2), SynthError::ok);
  EXPECT_EQ(step.out(), (std::vector<std::uint8_t>{128, 128, 118, 128}));
}

TEST(EmitPeriod, VolumeRowOfThePhoneme) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({fixedPeriod({10, 20})});
  for (int i = 0; i < 256; ++i) s.voice.volumeRow(3)[i] = static_cast<std::uint8_t>(255 - i);
  for (int i = 0; i < 256; ++i) s.voice.volumeRow(9)[i] = 42;
  s.start(0);
  setU16(s.m, kVolumeInEffect, 3);
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.out(), (std::vector<std::uint8_t>{245, 235}));
  EXPECT_EQ(getU8(s.m, kLastOutput), 235);
  // A level outside the table (a corrupted state) uses the loudest row.
  s.start(0);
  setU16(s.m, kVolumeInEffect, 700);
  ASSERT_EQ(s.render(list), SynthError::ok);
  EXPECT_EQ(s.out(), (std::vector<std::uint8_t>{42, 42}));
}

TEST(EmitPeriod, StartRampBridgesTheJoin) {
  struct Case {
    int last_raw;
    bool guarded;
    std::vector<std::uint8_t> head;  // first samples out
    int ramp_len;
  };
  // The period starts at 100 with natural and emitted length 200, so the
  // ramp slope is diff/200 + 1 = 1 when formed with 200. A plain run forms it
  // with 200 as the signed byte -56 first, which gives a slope of -1 for a
  // jump of 120, and the ramp stops after its first entry.
  const Case cases[] = {
      {110, false, {110, 109, 108, 107}, 11},  // 10, 9, 8, ... 0
      {110, true, {110, 109, 108, 107}, 11},
      {220, true, {220, 219, 218, 217}, 121},
      {220, false, {220, 100, 100, 100}, 1},
      {90, true, {90, 100, 100, 100}, 1},  // a fall writes one entry
      {99, true, {99, 100, 100, 100}, 2},  // -1 writes two: -1 and 0
  };
  for (const Case& c : cases) {
    SegmentRig s;
    std::uint16_t list = s.voice.addList({voiced(constantSamples(200, 100))});
    s.start(0);
    s.m->guarded = c.guarded;
    setU8(s.m, kLastRaw, static_cast<std::uint8_t>(c.last_raw));
    ASSERT_EQ(s.render(list), SynthError::ok);
    std::vector<std::uint8_t> out = s.out();
    ASSERT_EQ(out.size(), 200u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4), c.head)
        << c.last_raw << (c.guarded ? " guarded" : " plain");
    EXPECT_EQ(getU16(s.m, kStartRampLen), c.ramp_len) << c.last_raw;
    EXPECT_TRUE(s.rampClear());
  }
}

TEST(EmitPeriod, OutOfMemoryAndRunawayStopAtOnce) {
  SegmentRig s;
  std::uint16_t list = s.voice.addList({voiced(constantSamples(60, 128))});
  s.start(0);
  s.rig->alloc.fail_after = 0;
  EXPECT_EQ(s.render(list), SynthError::out_of_memory);
  EXPECT_EQ(s.rig->samples.size, 0u);

  s.start(0);
  s.m->step_count = kStepBudget - 12;  // room for the record, the period and 10 samples
  EXPECT_EQ(s.render(list), SynthError::runaway);
  EXPECT_EQ(s.rig->samples.size, 10u);
}

}  // namespace
