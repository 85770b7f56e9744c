// Sentence spacing, chunking and the markup carry-over of open runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/src/engine_alloc.h"
#include "synth/src/engine_text.h"

namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string spaced(const std::string& text) {
  ByteList out;
  EXPECT_TRUE(spaceSentences(bytes(text), text.size(), out));
  std::string result(reinterpret_cast<const char*>(out.data), out.size);
  byteListFree(out);
  return result;
}

std::vector<std::string> chunks(const std::string& text, std::size_t max_len) {
  TextChunker chunker{{bytes(text), text.size()}, 0, max_len};
  std::vector<std::string> out;
  TextSpan span;
  while (nextChunk(chunker, &span)) out.emplace_back(reinterpret_cast<const char*>(span.bytes), span.length);
  EXPECT_EQ(chunker.pos, text.size());
  return out;
}

TEST(SpaceSentences, TwoBlanksAfterEverySentenceEnd) {
  struct Case {
    const char* text;
    const char* spaced;
  } cases[] = {
      {"Hi. There", "Hi.  There"},
      {"Hi.There", "Hi.There"},                  // no whitespace: unchanged
      {"Why?\r\n\tBecause", "Why?  Because"},
      {"He said \"go.\" Then", "He said \"go.\"  Then"},
      {"(Really!) Yes", "(Really!)  Yes"},
      {"Wait...   What?!  No", "Wait...  What?!  No"},  // one sentence end for the run
      {"End.   ", "End.   "},                    // trailing whitespace stays
      {"End.", "End."},
      {"Pi is 3.14 ok", "Pi is 3.14 ok"},
      {"Mr. Smith", "Mr.  Smith"},               // no abbreviations are known
      {"a.\"", "a.\""},                          // the closer run reaches the end
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(spaced(c.text), c.spaced) << c.text;
}

TEST(NextChunk, CutsAtPunctuationThenWhitespaceThenHard) {
  // A colon early and a blank near the end of the window: the chunk ends with
  // the colon.
  std::string colon = "Note: " + std::string(100, 'x') + " " + std::string(50, 'y');
  auto c1 = chunks(colon, 120);
  ASSERT_EQ(c1.size(), 3u);
  EXPECT_EQ(c1[0], "Note:");
  EXPECT_EQ(c1[1], std::string(100, 'x'));
  EXPECT_EQ(c1[2], std::string(50, 'y'));

  // Blanks but no sentence punctuation: the chunk ends before its last blank.
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  auto c2 = chunks(words, 120);
  EXPECT_EQ(c2[0].size(), 119u);  // 24 words and their blanks, the last blank dropped
  EXPECT_EQ(c2[0].back(), 'd');

  // The 121st byte is a blank: the first 120 bytes make the chunk.
  std::string exact = std::string(120, 'a') + " bc";
  auto c3 = chunks(exact, 120);
  ASSERT_EQ(c3.size(), 2u);
  EXPECT_EQ(c3[0], std::string(120, 'a'));
  EXPECT_EQ(c3[1], "bc");

  // No whitespace at all: hard cuts.
  auto c4 = chunks(std::string(300, 'z'), 120);
  ASSERT_EQ(c4.size(), 3u);
  EXPECT_EQ(c4[0].size(), 120u);
  EXPECT_EQ(c4[1].size(), 120u);
  EXPECT_EQ(c4[2].size(), 60u);

  // A rest of exactly max_len is one chunk.
  EXPECT_EQ(chunks(std::string(120, 'q'), 120).size(), 1u);
}

TEST(NextChunk, SkipsAndTrimsWhitespaceButNothingElse) {
  EXPECT_TRUE(chunks("", 120).empty());
  EXPECT_TRUE(chunks(" \t\r\n ", 120).empty());
  auto c = chunks("  one.  two  ", 6);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "one.");
  EXPECT_EQ(c[1], "two");
  // Every non-whitespace byte comes out exactly once, in order.
  std::string text = "Alpha beta; gamma! delta:epsilon zeta.eta theta " + std::string(200, 'w');
  std::string joined, original;
  for (const std::string& s : chunks(text, 16)) {
    EXPECT_FALSE(s.empty());
    EXPECT_FALSE(isWhitespace(static_cast<std::uint8_t>(s.front())));
    EXPECT_FALSE(isWhitespace(static_cast<std::uint8_t>(s.back())));
    EXPECT_LE(s.size(), 16u);
    for (char ch : s) if (!isWhitespace(static_cast<std::uint8_t>(ch))) joined += ch;
  }
  for (char ch : text) if (!isWhitespace(static_cast<std::uint8_t>(ch))) original += ch;
  EXPECT_EQ(joined, original);
}

// Runs the markup chunking over `text` and returns every buffer it builds.
std::vector<std::string> markupChunks(const std::string& text) {
  TextChunker chunker{{bytes(text), text.size()}, 0, kMarkupChunkLength};
  OpenRuns open;
  ByteList buffer;
  std::vector<std::string> out;
  TextSpan span;
  while (nextChunk(chunker, &span)) {
    bool rest = false;
    for (std::size_t i = chunker.pos; i < text.size(); ++i) rest |= !isWhitespace(bytes(text)[i]);
    EXPECT_TRUE(buildMarkupChunk(span, rest, open, buffer));
    out.emplace_back(reinterpret_cast<const char*>(buffer.data), buffer.size);
  }
  byteListFree(buffer);
  return out;
}

std::string filler(int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += " hello";
  return s;
}

TEST(MarkupChunks, OpenRunsAreCarriedIntoEveryLaterChunk) {
  std::string text = "<<P3S2" + filler(50);
  auto c = markupChunks(text);
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c[0].substr(0, 6), "<<P3S2");
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].substr(0, 7), "<<P3S2 ") << i;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) EXPECT_EQ(c[i].substr(c[i].size() - 2), ">>") << i;
  EXPECT_NE(c.back().substr(c.back().size() - 2), ">>");
}

TEST(MarkupChunks, ClosedRunsAreNotCarried) {
  std::string text = "<<P3 hi >> there >>" + filler(30);  // the second ">>" closes nothing
  auto c = markupChunks(text);
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[1].substr(0, 2), "he");
  // Two runs open, nested: both reopen in order, and both close.
  std::string nested = "<<T <<P2" + filler(30);
  auto n = markupChunks(nested);
  ASSERT_GE(n.size(), 2u);
  EXPECT_EQ(n[1].substr(0, 10), "<<T <<P2 h");
  EXPECT_EQ(n[0].substr(n[0].size() - 5), "o>>>>");
}

TEST(MarkupChunks, AtMostSixteenRunsAreRecorded) {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "<<P" + std::to_string(i % 10) + " ";
  text += ">>" + filler(30);  // closes the sixteenth recorded run, not the 17th
  auto c = markupChunks(text);
  ASSERT_GE(c.size(), 2u);
  std::string reopened = c.back().substr(0, c.back().find(" h"));
  int runs = 0;
  for (std::size_t i = 0; i + 1 < reopened.size(); ++i) runs += reopened[i] == '<' && reopened[i + 1] == '<';
  EXPECT_EQ(runs, 15);
  EXPECT_EQ(reopened.substr(reopened.size() - 4), "<<P4");  // runs 0..14 remain
}

TEST(MarkupChunks, CloseRightAfterTheRunLettersIsNotSeen) {
  std::string text = "<<P3>> x" + filler(30);
  auto c = markupChunks(text);
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[1].substr(0, 7), "<<P3>> ");
}

TEST(SampleConversion, UnsignedToSigned) {
  const std::uint8_t in[] = {0, 128, 255, 1, 127};
  std::int16_t out[5];
  toSigned16(in, 5, out);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 32512);
  EXPECT_EQ(out[3], -32512);
  EXPECT_EQ(out[4], -256);
}

TEST(LibraryAllocator, CountsAndFillsAndCanFail) {
  std::int64_t before = libraryLiveBytes();
  auto* small = static_cast<std::uint8_t*>(libraryAllocate(100));
  auto* large = static_cast<std::uint8_t*>(libraryAllocate(200000));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(small[0], 0xAA);
  EXPECT_EQ(small[99], 0xAA);
  EXPECT_EQ(libraryLiveBytes(), before + 200100);
  libraryRelease(small, 100);
  libraryRelease(large, 200000);
  EXPECT_EQ(libraryLiveBytes(), before);

  libraryFailAfter(1);
  void* ok = libraryAllocate(10);
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(libraryAllocate(10), nullptr);
  libraryFailAfter(-1);
  libraryRelease(ok, 10);
  EXPECT_EQ(libraryLiveBytes(), before);
}

}  // namespace
