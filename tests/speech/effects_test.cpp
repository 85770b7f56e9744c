// Voice effects against reference values from reference_effects.py, which
// computes them independently from the filter definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "speech/voice_output.h"

namespace zv {
namespace {

// Every call in this file uses this rate, and every expected frame count and sample value below
// was taken at it.
constexpr std::uint32_t kRate = 8474;

// Builds a word whose first four fields are fixed at 0, 5, 5, 5, so only bass (bits 16-19), stereo
// (bits 20-23) and reverb (bits 24-27) vary. For example, word(0, 0, 1) is 0x01005550.
std::uint32_t word(std::uint32_t bass, std::uint32_t stereo, std::uint32_t reverb) {
  return packVoiceValues({0, 5, 5, 5, bass, stereo, reverb});
}

std::vector<int16_t> sine(int n, double amplitude, double hz) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)));
  return v;
}

// Field i lands in bits 4i to 4i+3, with the first field lowest, and only the low four bits of
// each value are kept. For example, 0x1F in field 0 gives 0xF, not 0x1F.
TEST(VoiceWord, PacksSevenFieldsOfFourBits) {
  EXPECT_EQ(packVoiceValues({0, 5, 5, 5, 5, 4, 1}), 0x01455550u);
  EXPECT_EQ(packVoiceValues({9, 9, 9, 9, 9, 9, 9}), 0x09999999u);
  // A value wider than its field must not spill into the next one.
  EXPECT_EQ(packVoiceValues({0x1F, 0, 0, 0, 0, 0, 0}), 0x0000000Fu);
  VoiceSettingsWord w{0};
  // setVoiceSettings must store the same layout that packVoiceValues produces: {1..7} reads back
  // as 0x07654321.
  setVoiceSettings(w, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(w.load(), 0x07654321u);
}

// With the default word, a 1000-frame input comes back 2542 frames longer and in two channels,
// stored interleaved as left then right, so samples holds 2 × 3542 values.
TEST(Effects, DefaultWordGivesStereoWithReverbTail) {
  CheckingAllocator a;
  auto in = sine(1000, 6000, 300);
  auto out = applyVoiceEffects(in, kRate, kDefaultVoiceWord, &a);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->channels, 2u);
  EXPECT_EQ(out->frames, 1000u + 2542u);
  EXPECT_EQ(out->samples.size(), 2u * (1000u + 2542u));
  // The reverb rings on after the text ends.
  double tailEnergy = 0;
  // Interleaved indices 2200 to 2799 are frames 1100 to 1399. These all lie past the input's 1000
  // frames, so any energy found there can only come from the reverb tail.
  for (std::size_t i = 2 * 1100; i < 2 * 1400; ++i) tailEnergy += std::abs(out->samples[i]);
  EXPECT_GT(tailEnergy, 0.0);
}

// Tail frames per reverb level are 2542 at level 1, exactly three times that (7626) at level 5,
// and 12711 at level 9. With stereo at 0 the output stays mono.
TEST(Effects, TailLengthFollowsReverbLevel) {
  CheckingAllocator a;
  auto in = sine(10, 1000, 300);
  struct Case { std::uint32_t reverb; std::uint64_t tail; } cases[] = {{1, 2542}, {5, 7626}, {9, 12711}};
  for (const Case& c : cases) {
    auto out = applyVoiceEffects(in, kRate, word(0, 0, c.reverb), &a);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->frames, 10 + c.tail) << "reverb " << c.reverb;
    EXPECT_EQ(out->channels, 1u);
  }
}

TEST(Effects, BassShelfMatchesCookbookReference) {
  CheckingAllocator a;
  std::vector<int16_t> impulse(6, 0);
  impulse[0] = 10000;
  // A 10000 impulse through bass 5 yields the shelf's impulse response scaled by 10000 and
  // rounded, frame by frame.
  auto out = applyVoiceEffects(impulse, kRate, word(5, 0, 0), &a);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->frames, 6u);
  const int expected[] = {10465, 942, 958, 958, 946, 923};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out->samples[i], expected[i]) << i;

  // 13.5 dB on a steady level at bass 9: 1000 becomes 4731.5.
  std::vector<int16_t> dc(4000, 1000);
  auto boosted = applyVoiceEffects(dc, kRate, word(9, 0, 0), &a);
  ASSERT_TRUE(boosted.ok());
  // After 4000 frames of a steady level the filter has settled, so the last sample shows the
  // steady gain. The tolerance of 1 covers rounding 4731.5.
  EXPECT_NEAR(boosted->samples.back(), 4732, 1);
}

TEST(Effects, BassAloneLowersTheLevelOnlyAboveFullScale) {
  CheckingAllocator a;
  std::vector<int16_t> dc(4000, 20000);  // 9 steps of boost would reach ~94,600
  auto out = applyVoiceEffects(dc, kRate, word(9, 0, 0), &a);
  ASSERT_TRUE(out.ok());
  int peak = 0;
  for (int16_t s : out->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // The loudest output sample must be exactly 32767, so the out-of-range result is clamped at full
  // scale rather than wrapped around.
  EXPECT_EQ(peak, 32767);
}

TEST(Effects, ReverbMonoMatchesReference) {
  CheckingAllocator a;
  auto in = sine(100, 8000, 500);
  auto out = applyVoiceEffects(in, kRate, word(0, 0, 1), &a);
  ASSERT_TRUE(out.ok());
  // Reverb 1 on 100 frames gives 100 + 2542 = 2642 mono frames. The chosen indices cover the dry
  // start, the last input frame and points across the tail.
  ASSERT_EQ(out->frames, 2642u);
  struct Case { int index; int value; } cases[] = {{0, 0},     {50, -2463}, {99, -6717}, {214, 0},
                                                  {300, 112}, {600, -143}, {2000, 3}};
  for (const Case& c : cases) EXPECT_NEAR(out->samples[c.index], c.value, 1) << "sample " << c.index;
}

TEST(Effects, StereoAloneKeepsTheMidSignalDry) {
  CheckingAllocator a;
  auto in = sine(2000, 9000, 700);
  auto out = applyVoiceEffects(in, kRate, word(0, 5, 0), &a);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->channels, 2u);
  ASSERT_EQ(out->frames, 2000u);
  bool sidesDiffer = false;
  for (std::size_t n = 0; n < 2000; ++n) {
    const int l = out->samples[2 * n], r = out->samples[2 * n + 1];
    // Left plus right averaging to the input means left = input + side and right = input − side.
    // The stereo effect therefore adds only an opposite side signal and leaves the mid dry.
    EXPECT_NEAR((l + r) / 2.0, in[n], 1.0) << n;
    if (l != r) sidesDiffer = true;
    // 101 frames at 8474 per second is about 11.9 ms, the span in which both channels must still
    // match.
    if (n < 101) {
      EXPECT_EQ(l, r) << "the side signal starts 12 ms late";
    }
  }
  EXPECT_TRUE(sidesDiffer);
}

TEST(Effects, SilentInputLeavesWetUnscaledAndSilent) {
  CheckingAllocator a;
  std::vector<int16_t> silence(500, 0);
  auto out = applyVoiceEffects(silence, kRate, word(5, 4, 9), &a);
  ASSERT_TRUE(out.ok());
  for (int16_t s : out->samples) ASSERT_EQ(s, 0);
}

TEST(Effects, WorkingBuffersAreReturnedToTheAllocator) {
  CheckingAllocator a;
  {
    auto in = sine(300, 5000, 200);
    auto out = applyVoiceEffects(in, kRate, kDefaultVoiceWord, &a);
    ASSERT_TRUE(out.ok());
    // While out lives, only its sample buffer stays allocated. Leaving the scope destroys it and
    // brings the count back to 0.
    EXPECT_EQ(a.liveCount(), 1u) << "only the output stays";
  }
  EXPECT_EQ(a.liveCount(), 0u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(Effects, RoundsHalvesAwayFromZeroAndClamps) {
  struct Case { float in; int out; } cases[] = {
      {2.5f, 3}, {-2.5f, -3}, {2.4f, 2}, {32767.4f, 32767}, {40000.0f, 32767},
      {-32768.6f, -32768}, {-1e9f, -32768}, {NAN, 0}};
  // Halves round away from zero, values beyond the int16 range clamp to its limits, and NaN
  // becomes 0.
  for (const Case& c : cases) EXPECT_EQ(roundToSample(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zv
