// Phoneme notation to codes: which bytes make which codes, and which pieces
// are abandoned unplayed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/src/backend.h"

namespace {

std::vector<int> codesOf(const std::string& text, bool* abandoned = nullptr) {
  PhonemeParse p;
  parsePhonemeText(text.data(), static_cast<int>(text.size()), &p);
  if (abandoned != nullptr) *abandoned = p.abandoned;
  return std::vector<int>(p.codes, p.codes + p.count);
}

struct ParseCase {
  std::string text;
  std::vector<int> codes;
};

TEST(PhonemeParse, TextToCodes) {
  const ParseCase cases[] = {
      {"AAbAA", {7, 18, 7}},
      {"DH", {26}},
      {"DX", {15}},
      {"D5", {84, 50}},
      {"D12", {84, 54, 53}},
      {"S5", {69}},
      {"S9", {73}},
      {"SH", {24}},
      {"V0", {74}},
      {"V9", {83}},
      {"TH", {22}},
      {"TX", {14}},
      {"TAA", {85, 7}},
      {"B", {86}},
      {"CH", {13, 24}},
      {"WH", {34, 36}},
      {"j", {19, 28}},
      {"jj", {19, 28, 19, 28}},
      {"09", {55, 46}},
      {"![]/\\", {87, 44, 45, 56, 57}},
      // Blanks and control bytes are pauses; so is other punctuation.
      {" \t\x01", {0, 0, 0}},
      {",.?@^_`{|}~\"#", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bdfghklmnprstvwyz", {18, 19, 21, 20, 34, 16, 29, 30, 31, 11, 35, 23, 13, 25, 36, 33, 27}},
  };
  for (const ParseCase& c : cases) {
    bool abandoned = true;
    EXPECT_EQ(codesOf(c.text, &abandoned), c.codes) << c.text;
    EXPECT_FALSE(abandoned) << c.text;
  }
}

TEST(PhonemeParse, EveryTwoCapitalCode) {
  const ParseCase pairs[] = {
      {"AA", {7}},  {"AH", {5}},  {"AX", {6}},  {"AY", {37}}, {"AE", {4}},  {"EH", {3}},
      {"AW", {42}}, {"EY", {38}}, {"AO", {10}}, {"OY", {41}}, {"ZH", {28}}, {"UH", {8}},
      {"OW", {9}},  {"IH", {1}},  {"IX", {2}},  {"IY", {39}}, {"UW", {40}}, {"KX", {17}},
      {"PX", {12}}, {"ER", {43}}, {"NG", {32}},
  };
  for (const ParseCase& c : pairs) EXPECT_EQ(codesOf(c.text), c.codes) << c.text;
}

TEST(PhonemeParse, AbandonedPieces) {
  const std::string cases[] = {
      "AAUI",                 // the stop pair
      "AAbIHa", "c", "e", "i", "o", "q", "u", "x",  // lower-case vowels
      "AAF", "M", "MAA",      // capitals that play only through the front end
      "D", "AAD", "DA", "S", "Sb", "V", "VX",  // D, S, V without what they need
      "A", "Ab", "A1",        // a capital with no capital partner
      "KA", "ZA", "HH",       // pairs that are not codes
      "AA\x7F", std::string("AA\xFF", 3), std::string("\x80" "AA", 3),  // bytes above 126
  };
  for (const std::string& text : cases) {
    bool abandoned = false;
    codesOf(text, &abandoned);
    EXPECT_TRUE(abandoned) << text;
    EXPECT_FALSE(isPlayablePhonemeText(text.data(), static_cast<int>(text.size()))) << text;
  }
  EXPECT_TRUE(isPlayablePhonemeText("DHAX kAEt", 9));
}

TEST(PhonemeParse, LongestPieceOfTwoCodeLettersFits) {
  std::string text(255, 'j');
  bool abandoned = true;
  std::vector<int> codes = codesOf(text, &abandoned);
  EXPECT_FALSE(abandoned);
  ASSERT_EQ(codes.size(), 510u);
  EXPECT_EQ(codes[508], 19);
  EXPECT_EQ(codes[509], 28);
}

}  // namespace
