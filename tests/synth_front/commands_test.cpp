// Inline voice commands: runs, raw phoneme text, comparison words, and what
// ">>" restores.
#include <gtest/gtest.h>

#include <string>

#include "tests/synth_front/front_fixture.h"

namespace {

struct Case {
  const char* text;
  const char* phonemes;
};

std::string savedRun(const FrontEndMachine& m, int slot) {
  return std::string(reinterpret_cast<const char*>(m.saved_commands[slot] + 1), m.saved_commands[slot][0]);
}

TEST(InlineCommands, TextOfRunsAndComparisons) {
  const Case cases[] = {
      {"< !", "IXzlEHsDHAEn !"},              // the blank stays for the scanner
      {"<=", "IXzlEHsDHAEnAOrIYkwAXltUW "},
      {"<=!", "IXzlEHsDHAEnAOrIYkwAXltUW !"},
      {"<>", "IXznAAtIYkwAXltUW "},
      {"<", ""},
      {"<\t!", "!"},                           // a tab is not a blank here
      {"<!", "!"},
      {"<<p3s7", "3#S7"},                      // lower case acts as capitals
      {"<<D5P3", "D53#"},
      {"<<3", "3#"},                           // a bare digit sets the pitch
      {"<<T", "T"},
      {"<<B", ""},                             // already bass: nothing to write
      {"<<TB", "TB"},
      {"<<TT", "T"},
      {"<<FM", "FM"},
      {"<<M", ""},
      {"<<V9S0", "V9S0"},
      {"<<Px!", "!"},                          // P uses up a byte that is no digit
      {"<<P", ""},                             // P at the end of the chunk
      {"<<!", "!"},                            // no command: the ! is left for the scanner
  };
  for (const Case& c : cases) {
    FrontFixture f;
    EXPECT_EQ(f.pass(c.text), c.phonemes) << "text: " << c.text;
  }
}

TEST(InlineCommands, RawPhonemeText) {
  const Case cases[] = {
      {"<<~AAbAA>", "#AAbAA@"},        // ">" is the last byte
      {"<<~AAbAA> !", "#AAbAA@!"},     // the blank after ">" is used up
      {"<<~AAbAA>!!", "#AAbAA@!"},     // whatever byte follows ">" is used up
      {"<<~AA bAA", "#AA bAA@"},       // no ">": runs to the end of the chunk
      {"<<~aA\t>", "#aA\t@"},          // no case or blank mapping
  };
  for (const Case& c : cases) {
    FrontFixture f;
    EXPECT_EQ(f.pass(c.text), c.phonemes) << "text: " << c.text;
    EXPECT_EQ(f.machine().voiceDepth(), 0) << c.text;  // raw text pushes no voice
    EXPECT_EQ(f.machine().saved_count, 0) << c.text;
  }
}

TEST(InlineCommands, RawTextDoesNotCountAsLowerCaseInput) {
  FrontFixture f;
  EXPECT_EQ(f.pass("<<~bAA>"), "#bAA@");
  EXPECT_EQ(f.machine().wordAllCaps(), 1);
}

TEST(InlineCommands, FourRunsAndTheirFourCloses) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  EXPECT_EQ(f.pass("<<T1 <<V8 <<P2 <<S5"), "T1#V82#S5");
  EXPECT_EQ(m.voiceDepth(), 4);
  ASSERT_EQ(m.saved_count, 4);
  EXPECT_EQ(savedRun(m, 0), "<<T1");
  EXPECT_EQ(savedRun(m, 1), "<<V8");
  EXPECT_EQ(savedRun(m, 2), "<<P2");
  EXPECT_EQ(savedRun(m, 3), "<<S5");
  VoiceRecord top = m.voiceRecord(4);
  EXPECT_EQ(top.pitch, 2);
  EXPECT_EQ(top.volume, 8);
  EXPECT_EQ(top.speed, 5);
  EXPECT_EQ(top.tone, 1);

  // Each ">>" writes the restored pitch and "@", then what differs.
  FrontFixture one;
  EXPECT_EQ(one.pass("<<T1 <<V8 <<P2 <<S5 >>"), "T1#V82#S52@");
  FrontFixture all;
  EXPECT_EQ(all.pass("<<T1 <<V8 <<P2 <<S5 >>>>>>>>"), "T1#V82#S52@1@1@V55@B");
  EXPECT_EQ(all.machine().voiceDepth(), 0);
  EXPECT_EQ(all.machine().saved_count, 0);
  EXPECT_EQ(all.machine().toneState(), 0);
}

TEST(InlineCommands, CloseRestoresFmAndSpeed) {
  FrontFixture f;
  EXPECT_EQ(f.pass("<<FS2 >>"), "FS25@S5M");
  EXPECT_EQ(f.machine().fmState(), 0);
}

TEST(InlineCommands, PitchCommandWhileReplayingWritesNoHash) {
  FrontFixture f;
  f.machine().replaying = 1;
  EXPECT_EQ(f.pass("<<P4"), "4");
}

TEST(InlineCommands, NestingStopsAtDepthNine) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  std::string ten_runs;
  for (int i = 0; i < 10; ++i) ten_runs += "<<P" + std::to_string(i) + "!";
  f.pass(ten_runs);
  EXPECT_EQ(m.voiceDepth(), 9);
  EXPECT_EQ(m.saved_count, 9);  // the tenth run is not saved
  EXPECT_EQ(savedRun(m, 8), "<<P8");
  // The tenth changed the top record in place.
  EXPECT_EQ(m.voiceRecord(9).pitch, 9);
  EXPECT_EQ(m.voiceRecord(8).pitch, 7);
}

TEST(InlineCommands, RunsAfterNineSavedArePushedButNotSaved) {
  FrontFixture f(0);  // markup mode: no replay between the passes
  FrontEndMachine& m = f.machine();
  f.pass("<<P1!<<P2!<<P3!<<P4!<<P5!<<P6!<<P7!<<P8!<<P9!");
  ASSERT_EQ(m.saved_count, 9);
  f.pass(">>");  // depth 8, saved 8
  EXPECT_EQ(m.saved_count, 8);
  m.saved_count = 9;  // as if a run of an earlier chunk still held a slot
  f.pass("<<P0");
  EXPECT_EQ(m.voiceDepth(), 9);
  EXPECT_EQ(m.saved_count, 9);
}

TEST(InlineCommands, SavedTextIsCutAt48Bytes) {
  FrontFixture f;
  std::string long_run = "<<";
  for (int i = 0; i < 30; ++i) long_run += "S5";
  f.pass(long_run);
  ASSERT_EQ(f.machine().saved_count, 1);
  EXPECT_EQ(savedRun(f.machine(), 0), long_run.substr(0, 48));
}

TEST(InlineCommands, LongRawRunOverflowsThenFailsPast255) {
  FrontFixture f;
  std::string out;
  std::string raw = "<<~" + std::string(600, 'b') + ">";
  EXPECT_EQ(f.pass(raw, &out), SynthError::range_error);
  EXPECT_EQ(f.machine().phoneme_buffer.count(), 239);
  EXPECT_EQ(f.machine().overflowCount(), 255);
}

}  // namespace
