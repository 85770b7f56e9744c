/*
 * Tests the front-end machine's working memory: the initial data image, where front variables sit
 * in memory, and what applying settings resets. It then covers appendPhonemes, which fills a
 * 239-byte pass buffer, cancels a lone slash against a backslash, and spills into an overflow of
 * at most 255 bytes. Last come the out-of-range answers of buffers, character classes and chunk
 * reads.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/synth_front/front_fixture.h"

namespace {

// Reads the pass buffer as a string; each case builds a fresh fixture, so nothing carries over
// between cases.
std::string out(FrontEndMachine& m) { return std::string(m.phoneme_buffer.text()); }

TEST(DataImage, HoldsOnlyTheVariablesAndVoiceRecordZero) {
  const auto& image = dataImage();
  ASSERT_EQ(image.size(), 9111u);
  // Every byte outside the three voice fields of record 0 must start at zero.
  int nonzero = 0;
  for (std::size_t i = 0; i < image.size(); ++i) nonzero += image[i] != 0;
  EXPECT_EQ(nonzero, 3);  // pitch, speed and volume of record 0

  FrontFixture f;
  // Initialising again over the fixture's own setup must still leave record 0 at the image's
  // values.
  initFrontEnd(f.machine(), 1);
  VoiceRecord r = f.machine().voiceRecord(0);
  EXPECT_EQ(r.pitch, 5);
  EXPECT_EQ(r.speed, 5);
  EXPECT_EQ(r.volume, 5);
  EXPECT_EQ(r.tone, 0);
  EXPECT_EQ(r.fm_flag, 0);
  // Record 0 sits at its place in the working memory, little-endian.
  EXPECT_EQ(f.machine().machine_memory[0x48c], 5);
  EXPECT_EQ(f.machine().machine_memory[0x48d], 0);
  EXPECT_EQ(f.machine().machine_memory[0x490], 5);
}

TEST(FrontVariables, LiveAtTheirOffsets) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  // Setters store little-endian: 0x1234 becomes 0x34 then 0x12, and -2 becomes 0xfe 0xff in two's
  // complement.
  m.setInputPos(0x1234);
  m.setVoiceDepth(-2);
  m.setExplicitPitchDepth(0x0102);
  m.setScanState(ScanState::end_of_chunk);
  EXPECT_EQ(m.machine_memory[0x160], 0x34);
  EXPECT_EQ(m.machine_memory[0x161], 0x12);
  EXPECT_EQ(m.machine_memory[0x166], 0xfe);
  EXPECT_EQ(m.machine_memory[0x167], 0xff);
  EXPECT_EQ(m.machine_memory[0x5e], 0x02);
  EXPECT_EQ(m.machine_memory[0x5f], 0x01);
  // end_of_chunk is stored as the single byte 3.
  EXPECT_EQ(m.machine_memory[0x4c], 3);
}

TEST(FrontSettings, ResetVoiceButKeepSavedRuns) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  m.setVoiceDepth(3);
  m.setQuoteOpen(1);
  m.setExplicitPitchDepth(2);
  m.saved_count = 2;
  m.setToneState(1);
  // After the machine come two flags, then volume, pitch and speed: 9, 0, 7 here give volume 9,
  // pitch 0 and speed 7.
  applyFrontSettings(m, 1, 1, 9, 0, 7);
  // Voice depth, the open quote and the explicit pitch depth are cleared, while saved runs and the
  // tone state survive.
  EXPECT_EQ(m.voiceDepth(), 0);
  EXPECT_EQ(m.quoteOpen(), 0);
  EXPECT_EQ(m.explicitPitchDepth(), 0);
  EXPECT_EQ(m.saved_count, 2);
  EXPECT_EQ(m.toneState(), 1);
  EXPECT_EQ(m.toneSetting(), 1);
  EXPECT_EQ(m.fmSetting(), 1);
  VoiceRecord r = m.voiceRecord(0);
  EXPECT_EQ(r.pitch, 0);
  EXPECT_EQ(r.speed, 7);
  EXPECT_EQ(r.volume, 9);
  EXPECT_EQ(r.tone, 1);
  EXPECT_EQ(r.fm_flag, 1);
}

TEST(AppendPhonemes, SlashAndBackslashCancel) {
  struct Case {
    const char* first;
    const char* second;
    const char* expected;
  } cases[] = {
      {"AA\\", "/", "AA"},   // a slash right after a backslash removes both
      {"AA/", "\\", "AA"},   // and the other way round
      {"AA/", "/", "AA//"},  // two slashes add up
      {"AA\\", "//", "AA\\//"},  // only a text of exactly one character cancels
      {"", "/", "/"},        // an empty buffer has nothing to cancel
  };
  // Two appends per case: cancelling needs the second text to be exactly one slash or backslash,
  // with the buffer ending in the other one.
  for (const Case& c : cases) {
    FrontFixture f;
    FrontEndMachine& m = f.machine();
    ASSERT_EQ(appendPhonemes(m, c.first), SynthError::ok);
    ASSERT_EQ(appendPhonemes(m, c.second), SynthError::ok);
    EXPECT_EQ(out(m), c.expected) << c.first << " + " << c.second;
  }
}

TEST(AppendPhonemes, SpillsPast239IntoTheOverflowAndStaysThere) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  ASSERT_EQ(appendPhonemes(m, std::string(235, 'b')), SynthError::ok);
  // 235 + 4 = 239 fills the buffer exactly, so the next single byte goes to the overflow.
  ASSERT_EQ(appendPhonemes(m, "AAAA"), SynthError::ok);  // exactly 239: still fits
  EXPECT_EQ(m.phoneme_buffer.count(), 239);
  EXPECT_EQ(m.overflowCount(), 0);
  ASSERT_EQ(appendPhonemes(m, "k"), SynthError::ok);
  EXPECT_EQ(m.phoneme_buffer.count(), 239);
  EXPECT_EQ(m.overflowText(), "k");

  FrontFixture g;
  FrontEndMachine& n = g.machine();
  ASSERT_EQ(appendPhonemes(n, std::string(230, 'b')), SynthError::ok);
  // 230 + 12 = 242 is past 239, so the whole text goes to the overflow and the buffer stays at
  // 230.
  ASSERT_EQ(appendPhonemes(n, "pERsEHnt pER"), SynthError::ok);  // would reach 242
  ASSERT_EQ(appendPhonemes(n, "s"), SynthError::ok);  // short, but the pass has overflowed
  EXPECT_EQ(n.phoneme_buffer.count(), 230);
  EXPECT_EQ(n.overflowText(), "pERsEHnt pERs");
  // A slash after a backslash does not cancel inside the overflow.
  ASSERT_EQ(appendPhonemes(n, "\\"), SynthError::ok);
  ASSERT_EQ(appendPhonemes(n, "/"), SynthError::ok);
  EXPECT_EQ(n.overflowText(), "pERsEHnt pERs\\/");
}

TEST(AppendPhonemes, OverflowPast255IsARangeError) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  // 200 bytes fit; the 250 that follow go whole to the overflow, and 5 more bring it to exactly
  // 255.
  ASSERT_EQ(appendPhonemes(m, std::string(200, 'b')), SynthError::ok);
  ASSERT_EQ(appendPhonemes(m, std::string(250, 'd')), SynthError::ok);
  ASSERT_EQ(appendPhonemes(m, std::string(5, 'd')), SynthError::ok);  // 255 exactly
  EXPECT_EQ(appendPhonemes(m, "d"), SynthError::range_error);
  EXPECT_EQ(m.overflowCount(), 255);

  FrontFixture g;
  // 256 bytes on an empty machine are refused entirely, and nothing reaches the overflow.
  EXPECT_EQ(appendPhonemes(g.machine(), std::string(256, 'b')), SynthError::range_error);
  EXPECT_EQ(g.machine().overflowCount(), 0);
}

TEST(BoundsCheckedAccess, LooksOutsideABufferAreSafe) {
  // A zeroed buffer answers a blank for every index it does not hold, even when it is empty.
  CountedBuffer b{};
  EXPECT_EQ(b.at(0), ' ');
  EXPECT_EQ(b.at(-5), ' ');
  EXPECT_EQ(b.at(256), ' ');
  EXPECT_EQ(b.last(), ' ');
  // A class with a short bitmap answers "not a member" for bytes past it.
  EXPECT_TRUE(kWordJoinClass.contains('z'));
  EXPECT_FALSE(kWordJoinClass.contains(0xe9));
  EXPECT_TRUE(kSpeedVolumeClass.contains('S'));
  EXPECT_FALSE(kSpeedVolumeClass.contains('s'));
  EXPECT_FALSE(kQuoteClass.contains(0x80));
  FrontFixture f;
  f.machine().chunk = {reinterpret_cast<const std::uint8_t*>("ab"), 2};
  // Chunk reads are 1-based: position 2 of "ab" gives 'b', while 0 and 3 give -1.
  EXPECT_EQ(f.machine().chunkByte(0), -1);
  EXPECT_EQ(f.machine().chunkByte(3), -1);
  EXPECT_EQ(f.machine().chunkByte(2), 'b');
}

}  // namespace
