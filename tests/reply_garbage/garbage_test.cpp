// The gibberish detector: line rules, word rules, the keyboard and the
// bigram table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "reply/garbage.h"

namespace zv {
namespace {

struct LineCase {
  const char* line;
  std::string_view tag;
};

TEST(IsGarbageLine, FollowsTheTokenRules) {
  const LineCase cases[] = {
      {"!!! ??? ...", kCatchAllTag},           // no counted words
      {"", kCatchAllTag},
      {"a b c d e f g h", kCatchAllTag},       // eight one-letter words
      {"asdfgh zxcvbn", kGarbageTag},          // two of two
      {"asdfgh hello", kCatchAllTag},          // one of two is not enough
      {"asdfgh qwerty hello", kGarbageTag},    // two of three
      {"12abc 34def", kGarbageTag},            // digits then no suffix, 5 long
      {"12ab 34cd", kCatchAllTag},             // only 4 long
      {"10kg 5th 3pm", kCatchAllTag},          // digits and a suffix
      {"100fps 64gb 7s", kCatchAllTag},
      {"x9y8z7 x9y8z7", kGarbageTag},          // the mixed rule
      {"qq1234 qq1234", kCatchAllTag},         // fewer than 3 letters before digits
      {"abc123 abc123", kGarbageTag},          // exactly 3 letters: mixed rule
      {"then12 then12", kCatchAllTag},         // 4 letters that read as English
      {"calm12 calm12", kGarbageTag},          // English, but scoring at most -3.0
      {"zxcv12 zxcv12", kGarbageTag},          // 4 letters that are gibberish: mixed rule
      {"ab1c2 ab1c2", kGarbageTag},            // letters after the digit: mixed rule
      {"http://xkcd.qqq qwxz://zz", kCatchAllTag},
      {"WWW.QWXZKJ.COM www.asdfgh.net", kCatchAllTag},
      {"qxz@jkq.vw zzq@kk.xx", kCatchAllTag},
      {"qxz@jkqvw zzq@kkxx", kGarbageTag},     // an "@" alone is no address
      {"2024 3.14159 1,000,000", kCatchAllTag},
      {"Hello THERE asdfgh", kCatchAllTag},    // letters are folded
      {"hello\tthere\r\nasdfgh\nqwerty zxcvb", kGarbageTag},  // three of five
      {"aaaa aaa", kCatchAllTag},
      {"aaaa bbbb", kGarbageTag},
      {"zzzz mmmm", kCatchAllTag},
      {"hellllo sooooo", kCatchAllTag},
      {"hahaha lolol heheh", kCatchAllTag},
      {"qz qz", kCatchAllTag},
      {"(asdfgh) [qwerty]", kGarbageTag},      // punctuation is not part of W
  };
  for (const auto& c : cases) EXPECT_EQ(isGarbageLine(c.line), c.tag) << c.line;
}

TEST(IsGarbageLine, ReadsOnlyTheFirst64CharactersOfAToken) {
  // 64 letters of English-like text, then gibberish that is never looked at.
  std::string token;
  while (token.size() < 64) token += "then";
  EXPECT_EQ(isGarbageLine(token + "qxzkqxzkqxzk " + token), kCatchAllTag);
}

struct WordCase {
  const char* word;
  bool gibberish;
};

TEST(IsGarbage, JudgesRepetitionListsAndShape) {
  const WordCase cases[] = {
      {"aaaa", true},   {"aaa", false},     {"zzzz", false},   {"mmmmmm", false},
      {"hellllo", false}, {"sooooo", false}, {"yesss", false},  {"hahaha", false},
      {"lolol", false}, {"heheh", false},   {"ahah", false},   {"tsktsk", false},
      {"hahhah", false}, {"qz", false},     {"xk", false},     {"asdfgh", true},
      {"qwerty", true}, {"dfghj", true},    {"sdfsdf", true},  {"kjhkjh", true},
      {"xkcd", true},   {"txt", true},      {"wkd", true},     {"banana", false},
      {"computer", false}, {"psychology", false}, {"blorf", false}, {"xylophone", false},
      {"nonono", false},  // the unit "no" is a known word
      {"therapist", false},  {"wanna", false},  {"idk", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isGarbage(c.word), c.gibberish) << c.word;
}

// Words on either side of each threshold. Which words sit there depends on
// the bigram table; each case also checks the measure that decides it.
TEST(IsGarbage, DecidesAtTheThresholdsInSinglePrecision) {
  // Four consonants: the vowel share gives one point, the score the other.
  EXPECT_FLOAT_EQ(bigramScore("frcr"), -3.0f);
  EXPECT_FALSE(isGarbage("frcr"));  // exactly -3.0 is not below it
  EXPECT_LT(bigramScore("dntr"), -3.0f);
  EXPECT_TRUE(isGarbage("dntr"));
  EXPECT_GT(bigramScore("dlst"), -3.0f);
  EXPECT_FALSE(isGarbage("dlst"));

  // Shapes that earn no other point: the score alone decides below -4.2.
  EXPECT_GT(bigramScore("xewul"), -4.2f);
  EXPECT_FALSE(isGarbage("xewul"));
  EXPECT_LT(bigramScore("btouji"), -4.2f);
  EXPECT_TRUE(isGarbage("btouji"));
  // Three letters never fail on the score alone.
  EXPECT_LT(bigramScore("txq"), -4.2f);
  EXPECT_TRUE(isGarbage("txq"));
  EXPECT_LT(bigramScore("abc"), -4.1f);
  EXPECT_FALSE(isGarbage("abc"));

  // 3 vowels in 20 letters is not below 0.15; 2 in 20 is.
  const char* three_in_20 = "nhntrwrspdldlsaidexm";
  const char* two_in_20 = "nhntrwrspdldlstidexm";
  ASSERT_LT(bigramScore(three_in_20), -3.0f);
  ASSERT_GT(bigramScore(three_in_20), -4.2f);
  ASSERT_LT(bigramScore(two_in_20), -3.0f);
  ASSERT_GT(bigramScore(two_in_20), -4.2f);
  EXPECT_FALSE(isGarbage(three_in_20));
  EXPECT_TRUE(isGarbage(two_in_20));

  // 0.67 is just above two thirds: 4 close pairs of 6 earn no point.
  EXPECT_LT(keyboardAdjacencyRatio("qwqwqpx"), 0.67f);
}

TEST(IsKnownWord, ComparesExactlyWithinTheLists) {
  const WordCase cases[] = {
      {"k", true},         {"psychiatrist", true}, {"zorvath", true},  {"dont", true},
      {"don't", false},    {"Hello", false},       {"hello", true},    {"lol", true},
      {"woohoo", true},    {"yippee", true},       {"ew", true},       {"psychiatrists", false},
      {"", false},         {"x", false},           {"sorta", true},    {"ha", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isKnownWord(c.word), c.gibberish) << c.word;
}

TEST(Keyboard, PlacesKeysAndMeasuresCloseness) {
  const std::pair<char, KeyPosition> keys[] = {
      {'q', {0.0f, 0.0f}}, {'a', {1.0f, 0.5f}}, {'z', {2.0f, 1.0f}}, {'m', {2.0f, 7.0f}},
      {'p', {0.0f, 9.0f}}, {'l', {1.0f, 8.5f}},
  };
  for (const auto& [c, pos] : keys) {
    EXPECT_EQ(keyPosition(c).row, pos.row) << c;
    EXPECT_EQ(keyPosition(c).column, pos.column) << c;
  }
  EXPECT_EQ(keyboardAdjacencyRatio("qaz"), 1.0f);
  EXPECT_EQ(keyboardAdjacencyRatio("qp"), 0.0f);
  EXPECT_EQ(keyboardAdjacencyRatio("aab"), 0.0f);     // equal letters stay in the divisor
  EXPECT_EQ(keyboardAdjacencyRatio("aas"), 0.5f);
  EXPECT_EQ(keyboardAdjacencyRatio("qwqwqp"), 0.8f);
  EXPECT_EQ(keyboardAdjacencyRatio("ws"), 1.0f);      // s sits half a key right of w
  EXPECT_EQ(keyboardAdjacencyRatio("qs"), 0.0f);      // 1.5 columns apart
}

TEST(BigramTable, HoldsTheFixedValues) {
  auto at = [](char prev, char next) {
    int r = prev == '#' ? 26 : prev - 'a';
    int c = next == '#' ? 26 : next - 'a';
    return bigram_log_probs[r][c];
  };
  EXPECT_EQ(at('q', 'u'), -0.010f);
  EXPECT_EQ(at('y', '#'), -0.565f);
  EXPECT_EQ(at('d', '#'), -1.368f);
  EXPECT_EQ(at('e', '#'), -1.697f);
  EXPECT_EQ(at('#', 's'), -2.226f);
  EXPECT_EQ(at('#', 'p'), -2.252f);
  EXPECT_EQ(at('#', 't'), -2.918f);
  EXPECT_EQ(at('#', 'x'), -6.575f);
  EXPECT_EQ(at('#', '#'), -12.259f);
  for (char c = 'a'; c <= 'z'; ++c) {
    float expect = -8.148f;
    if (c == 'a' || c == 'i' || c == 'o' || c == 'q' || c == 'r') expect = -7.455f;
    if (c == 'e') expect = -7.050f;
    if (c == 'u') expect = -0.010f;
    EXPECT_EQ(at('q', c), expect) << "q" << c;
  }
  EXPECT_EQ(at('q', '#'), -6.762f);
}

TEST(BigramTable, RowsAreNormalisedAndFinite) {
  for (int r = 0; r < 27; ++r) {
    double sum = 0.0;
    for (int c = 0; c < 27; ++c) {
      float v = bigram_log_probs[r][c];
      ASSERT_TRUE(std::isfinite(v));
      EXPECT_GE(v, -12.259f) << r << "," << c;
      EXPECT_LE(v, -0.010f) << r << "," << c;
      // Rounded to 3 decimals.
      EXPECT_NEAR(v * 1000.0, std::round(v * 1000.0), 1e-3) << r << "," << c;
      sum += std::exp(static_cast<double>(v));
    }
    EXPECT_NEAR(sum, 1.0, 0.002) << "row " << r;  // rounding moves each term by 0.05 %
  }
}

TEST(BigramScore, AveragesOverTransitionsWithBoundaries) {
  float expect = (bigram_log_probs[26][0] + bigram_log_probs[0][26]) / 2.0f;
  EXPECT_EQ(bigramScore("a"), expect);
  float the = (bigram_log_probs[26]['t' - 'a'] + bigram_log_probs['t' - 'a']['h' - 'a'] +
               bigram_log_probs['h' - 'a']['e' - 'a'] + bigram_log_probs['e' - 'a'][26]) /
              4.0f;
  EXPECT_EQ(bigramScore("the"), the);
  EXPECT_GT(bigramScore("the"), bigramScore("qxz"));
}

}  // namespace
}  // namespace zv
