// The driver: passes, the replay of open runs, the intonation contour and the
// cutting of pieces at F and M.
#include <gtest/gtest.h>

#include <string>

#include "tests/synth_front/front_fixture.h"

namespace {

std::string intone(FrontFixture& f, std::string_view text) {
  FrontEndMachine& m = f.machine();
  m.phoneme_buffer.clear();
  for (char c : text) m.phoneme_buffer.push(static_cast<std::uint8_t>(c));
  applyIntonation(m);
  return std::string(m.phoneme_buffer.text());
}

std::string withoutDigits(std::string s) {
  std::erase_if(s, [](char c) { return c >= '0' && c <= '9'; });
  return s;
}

TEST(Intonation, LevelsByPhraseEnding) {
  struct Case {
    const char* text;
    const char* contour;
  } cases[] = {
      {"AA.", "AA."},                                 // one syllable: no digit
      {"AA AA AA AA AA.", "AA AA 2AA 1AA 0AA."},      // 6 5 2 1 0 from a start of 5
      {"AA AA AA?", "AA 7AA 9AA?"},                   // 6 7 9
      {"AA AA AA!", "AA 8AA 9AA!"},                   // 8 8 9
      {"AA AA;", "AA 2AA;"},                          // 5 2
      {"AA AA AA", "AA 4AA 3AA"},                     // no ending: 6 4 3
      {"AA AA", "AA 3AA"},                            // 5 3
      // Two phrases; the last digit written carries into the second.
      {"AA AA?  AA AA.", "AA 9AA?  AA 0AA."},
      // A period inside a word, before a digit or before one blank and a
      // word does not end the phrase.
      {"AA.AA AA.", "AA.1AA 0AA."},
      {"AA. AA AA.", "AA. 1AA 0AA."},
      {"AA.\" AA AA.", "AA.\" 1AA 0AA."},
      {"AA.  AA AA.", "AA.  AA 0AA."},
  };
  for (const auto& c : cases) {
    FrontFixture f;
    EXPECT_EQ(intone(f, c.text), c.contour) << c.text;
  }
}

TEST(Intonation, MarksAreRemovedAndSteerTheContour) {
  struct Case {
    const char* text;
    const char* contour;
  } cases[] = {
      // Slashes lift the line two steps inside a quotation.
      {"AA //AA AA\\\\ AA", "AA 7AA 6AA 3AA"},
      // No digits between "#" and "@"; the first vowel after "@" gets one.
      {"AA 3#AA AA AA@ AA AA.", "AA 3AA AA AA 1AA 0AA."},
      // A digit before the vowel is replaced...
      {"AA 3AA AA.", "AA 1AA 0AA."},
      // ...unless it belongs to an S or V command.
      {"AA S3AA AA.", "AA S31AA 0AA."},
      {"AA V3AA AA.", "AA V31AA 0AA."},
      // The lift is clamped to 9.
      {"AA ////AA AA?", "AA 9AA AA?"},
  };
  for (const auto& c : cases) {
    FrontFixture f;
    EXPECT_EQ(intone(f, c.text), c.contour) << c.text;
  }
}

TEST(Intonation, ExplicitPitchDepthCarriesToTheNextPass) {
  FrontFixture f;
  EXPECT_EQ(intone(f, "AA 3#AA AA."), "AA 3AA AA.");
  EXPECT_EQ(f.machine().explicitPitchDepth(), 1);
  EXPECT_EQ(intone(f, "AA AA AA."), "AA AA AA.");
  EXPECT_EQ(intone(f, "@AA AA AA."), "AA 1AA 0AA.");
  EXPECT_EQ(f.machine().explicitPitchDepth(), 0);
}

TEST(Intonation, FullBufferGetsNoDigits) {
  FrontFixture f;
  std::string text(250, 'b');
  text += "AA AA.";  // 256 would not fit: 255 characters after the cut
  text.resize(254);
  text += "A";
  std::string result = intone(f, text);
  EXPECT_EQ(result, text);  // more than 253 characters: nothing is inserted
}

TEST(Intonation, ExclamationInAFullBufferKeepsTheFallingLine) {
  FrontFixture f;
  std::string text(248, 'b');
  text += "AA AA!";  // 254 characters, more than 251
  std::string result = intone(f, text);
  EXPECT_EQ(result, text);  // levels 5 and 3 without the lift; 254 > 253 writes nothing
  FrontFixture g;
  std::string shorter(240, 'b');
  shorter += "AA AA AA!";
  EXPECT_EQ(intone(g, shorter), std::string(240, 'b') + "AA 8AA 9AA!");
}

TEST(SendPieces, CutAtFAndM) {
  struct Case {
    const char* text;
    const char* pieces;
  } cases[] = {
      {"AAMbAA", "AA|bAA"},
      {"FAA", "AA"},        // no empty piece before the F
      {"AAF", "AA"},
      {"AAFM bAA", "AA| bAA"},
      {"FM", ""},
  };
  for (const auto& c : cases) {
    FrontFixture f;
    FrontEndMachine& m = f.machine();
    ASSERT_EQ(f.speak(""), SynthError::ok);  // sets the callback
    m.phoneme_buffer.clear();
    for (const char* p = c.text; *p; ++p) m.phoneme_buffer.push(static_cast<std::uint8_t>(*p));
    ASSERT_EQ(sendPieces(m), SynthError::ok);
    EXPECT_EQ(f.joinedPieces(), c.pieces) << c.text;
  }
}

TEST(SpeakChunk, EmptyChunkSendsNothing) {
  FrontFixture f;
  EXPECT_EQ(f.speak(""), SynthError::ok);
  EXPECT_TRUE(f.pieces().empty());
}

TEST(SpeakChunk, PiecesCarryTheVoiceAndTheToneSetting) {
  FrontFixture f;
  applyFrontSettings(f.machine(), 0, 1, 7, 2, 8);
  ASSERT_EQ(f.speak("%"), SynthError::ok);
  ASSERT_EQ(f.pieces().size(), 1u);
  const Piece& p = f.pieces()[0];
  EXPECT_EQ(p.text, "pERs3EHnt");  // levels 5, 3: the second syllable gets a digit
  EXPECT_EQ(p.tone, 1);
  EXPECT_EQ(p.pitch, 2);
  EXPECT_EQ(p.speed, 8);
  EXPECT_EQ(p.volume, 7);
}

TEST(SpeakChunk, LongTextTakesSeveralPasses) {
  FrontFixture f;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "%";  // 40 x 8 characters
  ASSERT_EQ(f.speak(text), SynthError::ok);
  ASSERT_EQ(f.pieces().size(), 2u);
  // The first pass stops at the token that no longer fits in 239.
  EXPECT_EQ(withoutDigits(f.pieces()[0].text).size(), 232u);
  std::string all;
  for (const Piece& p : f.pieces()) all += withoutDigits(p.text);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "pERsEHnt";
  EXPECT_EQ(all, expected);
}

TEST(SpeakChunk, CommandsSplitPiecesAndRestoreTheVoice) {
  FrontFixture f;
  ASSERT_EQ(f.speak("! <<F2 ! >> !"), SynthError::ok);
  // "!" "F" "2#" "!" "5@" "M" "!": F and M cut the text into three pieces.
  EXPECT_EQ(f.joinedPieces(), "!|2!5|!");
  // Every piece is sent with the voice as it stands after the pass.
  for (const Piece& p : f.pieces()) EXPECT_EQ(p.pitch, 5);
}

TEST(SpeakChunk, ContourDigitsStopAfterAPitchCommandUntilTheClose) {
  FrontFixture f;
  ASSERT_EQ(f.speak("<<P3 % % >> % %."), SynthError::ok);
  ASSERT_EQ(f.pieces().size(), 1u);
  // Levels for 8 syllables ending in ".": 6 6 5 5 4 2 1 0. Syllables 2 to 4
  // are inside the run; 5 to 8 get digits against the last one written (5).
  EXPECT_EQ(f.pieces()[0].text, "3pERsEHntpERsEHnt5p4ERs2EHntp1ERs0EHnt. ");
}

TEST(SpeakChunk, OpenRunIsReplayedOnceAndTheChunkEnds) {
  FrontFixture f;
  ASSERT_EQ(f.speak("<<P3 %"), SynthError::ok);
  EXPECT_EQ(f.joinedPieces(), "3pERsEHnt");
  EXPECT_EQ(f.machine().voiceDepth(), 1);
  // The next chunk opens the run again (without "#": it is still open).
  f.pieces().clear();
  ASSERT_EQ(f.speak("%"), SynthError::ok);
  EXPECT_EQ(f.joinedPieces(), "3pERsEHnt");
  EXPECT_EQ(f.pieces()[0].pitch, 3);
  EXPECT_EQ(f.machine().saved_count, 1);
}

TEST(SpeakChunk, MarkupModeDoesNotReplay) {
  FrontFixture f(0);
  ASSERT_EQ(f.speak("<<P3 %"), SynthError::ok);
  f.pieces().clear();
  ASSERT_EQ(f.speak("%"), SynthError::ok);
  EXPECT_EQ(f.joinedPieces(), "pERsEHnt");  // still inside "#": no contour
  EXPECT_EQ(f.pieces()[0].pitch, 3);
}

TEST(SpeakChunk, ReplayedRunsComeBeforeTheCarriedOverflow) {
  FrontFixture f;
  std::string text = "<<S2 ";
  for (int i = 0; i < 30; ++i) text += "%";
  ASSERT_EQ(f.speak(text), SynthError::ok);
  ASSERT_EQ(f.pieces().size(), 2u);
  // The second pass starts with the replayed "S2" and then the token that
  // overflowed the first.
  EXPECT_EQ(withoutDigits(f.pieces()[1].text).substr(0, 9), "SpERsEHnt");
  EXPECT_EQ(f.pieces()[1].text.substr(0, 2), "S2");
}

TEST(SpeakChunk, ErrorsEndTheChunk) {
  FrontFixture f;
  f.failNextPiece(SynthError::out_of_memory);
  EXPECT_EQ(f.speak("%"), SynthError::out_of_memory);
  FrontFixture g;
  EXPECT_EQ(g.speak("<<~" + std::string(600, 'b') + ">"), SynthError::range_error);
}

}  // namespace

namespace {

// A word read by the rules is written in one piece; "OX" sixty times makes
// 240 characters, more than a pass holds, so it lands in the overflow of an
// empty pass.
const std::string kOverlongWord = [] {
  std::string w;
  for (int i = 0; i < 60; ++i) w += "OX";
  return w;
}();

TEST(SpeakChunk, TokenThatOverflowsAnEmptyPassIsStillSpoken) {
  FrontFixture probe;
  std::string first_pass;
  ASSERT_EQ(probe.pass(kOverlongWord, &first_pass), SynthError::ok);
  ASSERT_EQ(probe.machine().phoneme_buffer.count(), 0) << "the fixture word no longer overflows: " << first_pass;

  FrontFixture f;
  ASSERT_EQ(f.speak(kOverlongWord + " 5"), SynthError::ok);
  std::string all;
  for (const Piece& p : f.pieces()) all += withoutDigits(p.text);
  EXPECT_EQ(all.size(), first_pass.size() - 1 + 4) << all;  // the word without "|", then "fAYv"
  EXPECT_EQ(all.substr(all.size() - 4), "fAYv");
}

// A digit run read digit by digit needs more phoneme text than one token may
// carry over to the next pass (seven characters for a 7): once the overflow
// is full, what the pass holds is spoken and the number goes on. Runs longer
// than the 120 digits of one token go on digit by digit in the next token,
// and the text after the number is spoken too.
TEST(SpeakChunk, DigitRunsOfAnyLengthAreSpokenWhole) {
  const char* const kWords[] = {"zIHrOW", "wAHn", "tUW", "THrIY", "fAOr",
                                "fAYv",   "sIHks", "sEHvIXn", "EYt", "nAAyn"};
  FrontFixture probe;
  ASSERT_EQ(probe.speak("THE ANSWER IS 5 AND MORE."), SynthError::ok);
  std::string short_text;
  for (const Piece& p : probe.pieces()) short_text += withoutDigits(p.text);
  const std::string after = short_text.substr(short_text.find("fAYv") + 4);

  for (int length : {70, 99, 120, 130, 241, 1000}) {
    std::string run;
    std::string words;
    for (int i = 0; i < length; ++i) {
      int d = (i * 7 + 3) % 10;
      run += static_cast<char>('0' + d);
      words += kWords[d];
    }
    FrontFixture f;
    ASSERT_EQ(f.speak("THE ANSWER IS " + run + " AND MORE."), SynthError::ok) << length;
    std::string all;
    for (const Piece& p : f.pieces()) all += withoutDigits(p.text);
    EXPECT_NE(all.find(words + after), std::string::npos) << length << ": " << all;
  }
}

// Where the digits outgrow a pass, a new pass begins as any pass does: a
// voice left open is replayed, so every piece keeps the raised pitch.
TEST(SpeakChunk, ALongDigitRunKeepsTheVoiceOfAnOpenRun) {
  FrontFixture f;
  ASSERT_EQ(f.speak("<<P9 " + std::string(300, '7')), SynthError::ok);
  ASSERT_GT(f.pieces().size(), 5u);
  for (const Piece& p : f.pieces()) EXPECT_EQ(p.text.substr(0, 1), "9") << f.joinedPieces();
}

}  // namespace
