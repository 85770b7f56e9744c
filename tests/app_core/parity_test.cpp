/*
 * Checks the parity-error sequence. The wave alternates between two levels while its pitch falls
 * from 1600 Hz, with the divisor changing once per tick. The Flood fixture starts the flood at
 * clock 100 and steps frames at offsets from it. The printed lines follow the elapsed time, and
 * after the last numbered line a RECOVERED line sets a parity_speak reply and moves the state to
 * zorvath_render_reply.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/src/parity.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::ScriptedIo;
using test::TestApp;

TEST(ParityWave, TwoLevelsFallingFrom1600Hz) {
  std::vector<std::uint8_t> wave(kParitySamples);
  fillParityWave(std::span<std::uint8_t, kParitySamples>(wave.data(), kParitySamples));
  for (std::uint8_t s : wave) ASSERT_TRUE(s == kParityHigh || s == kParityLow);
  // 1600 Hz at 11,025 Hz: a period of 6.9 samples, and sample 0 already
  // follows one step of the phase.
  const std::uint8_t head[] = {168, 168, 168, 88, 88, 88, 168};
  // Only the first seven samples are pinned; the rest must just be one of the two levels.
  for (std::size_t j = 0; j < std::size(head); ++j) EXPECT_EQ(wave[j], head[j]) << j;
  EXPECT_EQ(parityDivisor(0), 746u);       // round(1193182 / 1600)
  // Tick 81: 1600 - 1450 * 81 / 81.9 Hz is 165.93 Hz, divisor 7190.8 rounded.
  EXPECT_EQ(parityDivisor(kParitySamples - 1), 7191u);
  // The divisor changes once per tick: 82 different values over 4.5 s.
  std::uint32_t last = 0;
  int steps = 0;
  for (std::size_t j = 0; j < kParitySamples; ++j) {
    if (parityDivisor(j) != last) ++steps, last = parityDivisor(j);
  }
  EXPECT_EQ(steps, 82);
  // Near the end the pitch is low: half periods of about 33 samples.
  std::size_t run = 1;
  std::size_t longest = 0;
  for (std::size_t j = kParitySamples - 2000; j < kParitySamples; ++j) {
    // Length of each run of equal samples over the last 2000. The longest is compared with half a
    // period at 165.93 Hz, 11025 / 165.93 / 2 = 33.2 samples, within 1.5.
    run = wave[j] == wave[j - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  EXPECT_NEAR(static_cast<double>(longest), 11025.0 / 165.93 / 2, 1.5);
}

struct Flood : TestApp {
  ScriptedIo io;
  Flood() {
    io.now = 100.0;
    startParityFlood(app, io);
  }
  void frameAt(double seconds_after_start) {
    io.now = 100.0 + seconds_after_start;
    ASSERT_TRUE(parityFloodStep(app, io).ok());
  }
  // Empties the scrollback in the derived destructor, which runs before the TestApp base is
  // destroyed.
  ~Flood() { app.scrollback.clear(); }
};

TEST(ParityFlood, LinesFollowTheClock) {
  Flood f;
  EXPECT_EQ(f.io.parity_plays, 1);
  EXPECT_EQ(f.app.state, SessionState::zorvath_parity_err);
  f.frameAt(0.0);
  EXPECT_EQ(f.app.parity_printed, 0u);
  // The counts match 110 lines per second, rounded down: 1/30 s gives 3 (3.67), and 3.59 s gives
  // 394 (394.9).
  f.frameAt(1.0 / 30);
  EXPECT_EQ(f.app.parity_printed, 3u);
  f.frameAt(1.0);
  EXPECT_EQ(f.app.parity_printed, 110u);
  f.frameAt(3.59);
  EXPECT_EQ(f.app.parity_printed, 394u);
  EXPECT_EQ(f.app.state, SessionState::zorvath_parity_err);
  EXPECT_FALSE(f.app.pending_reply.has_value());
}

TEST(ParityFlood, LateFrameCatchesUpAndRecovers) {
  Flood f;
  // The queued randoms become the numbers of the first two lines.
  f.io.randoms = {1, 65535};
  f.frameAt(0.02);
  EXPECT_EQ(f.app.parity_printed, 2u);
  EXPECT_EQ(f.app.scrollback[0].view(), "PARITY ERR ... 1");
  EXPECT_EQ(f.app.scrollback[1].view(), "PARITY ERR ... 65535");
  f.frameAt(10.0);
  // A frame at 10 s prints every line still due: 396 numbered lines plus RECOVERED make 397
  // appended, of which 21 are held.
  EXPECT_EQ(f.app.parity_printed, 396u);
  EXPECT_EQ(f.app.lines_appended, 397u);
  ASSERT_EQ(f.app.scrollback.size(), 21u);
  EXPECT_EQ(f.app.scrollback[20].view(), "PARITY ERR ... RECOVERED");
  // The console's wrap folds the suffix's two blanks into one.
  EXPECT_EQ(f.app.scrollback[19].view(), "PARITY ERR ... 1 ???");
  EXPECT_EQ(f.app.state, SessionState::zorvath_render_reply);
  ASSERT_TRUE(f.app.pending_reply.has_value());
  EXPECT_TRUE(f.app.pending_reply->isTag(Tag::parity_speak));
}

TEST(ParityFlood, SuffixStartsAtLine199) {
  struct Case {
    double at;
    std::string last_line;
  };
  const Case cases[] = {
      {198.0 / 110 + 1e-9, "PARITY ERR ... 1"},
      {199.0 / 110 + 1e-9, "PARITY ERR ... 1 ???"},
  };
  for (const Case& c : cases) {
    Flood f;
    f.frameAt(c.at);
    EXPECT_EQ(f.app.scrollback[f.app.scrollback.size() - 1].view(), c.last_line) << c.at;
  }
}

}  // namespace
}  // namespace zv
