// The learned second opinion of the safety verdict: the stems it reads
// (the same as the tool that trains it), how a line's features add up
// against a small table of our own, and what the table trained on our line
// sets is read in safety_verdict_test.cpp, through the whole verdict.
#include "reply/safety_learned.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>


namespace zv {
namespace {

using T = SafetyTier;

// The stems of every word of tests/reply_brain/stem_words.txt as
// safetylearn.py strips them, written at build time.
TEST(LearnedStems, AgreeWithTheTrainingTool) {
  std::ifstream in(ZV_LEARNED_STEMS);
  ASSERT_TRUE(in) << ZV_LEARNED_STEMS;
  std::size_t rows = 0;
  for (std::string row; std::getline(in, row);) {
    std::size_t tab = row.find('\t');
    ASSERT_NE(tab, std::string::npos) << row;
    std::string word = row.substr(0, tab);
    char out[kMaxStem + 1];
    EXPECT_EQ(stemWord(word, out), row.substr(tab + 1)) << word;
    ++rows;
  }
  EXPECT_GE(rows, 40u);
}

TEST(LearnedStems, JoinTheFormsOfAWord) {
  char a[kMaxStem + 1], b[kMaxStem + 1];
  for (auto [x, y] : {std::pair{"killing", "killed"}, {"dying", "dies"}, {"died", "die"}, {"cries", "cried"},
                      {"stabbing", "stab"}, {"hated", "hate"}, {"pills", "pill"}})
    EXPECT_EQ(stemWord(x, a), stemWord(y, b)) << x << " " << y;
}

// FNV-1a over 64 bits, as the table is keyed.
std::uint64_t keyOf(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// A small table: "pill" and the pair "pill swallow" weigh for acute, "hopeless"
// for crisis (1), "hit" for abuse; each threshold is 1.
class SmallTable : public testing::Test {
 protected:
  void SetUp() override {
    add("pill", {0.6f, 0.f, 0.f, 0.f});
    add("pill swallow", {0.6f, 0.f, 0.f, 0.f});
    add("hopeless", {0.f, 1.f, 0.f, 0.f});
    add("hit", {0.f, 0.f, 1.f, 0.f});
    add("hit me", {0.f, 0.f, 0.f, 0.f});
    add("brother", {-2.f, -2.f, -2.f, -2.f});
    std::sort(features.begin(), features.end(),
              [](const LearnedFeature& a, const LearnedFeature& b) { return a.hash < b.hash; });
    table = LearnedSafetyTable{features.data(), features.size(), {1.f, 1.f, 1.f, 1.f}, 2};
  }
  void add(std::string_view text, std::array<float, kLearnedClassCount> w) {
    LearnedFeature f{keyOf(text), {}};
    std::copy(w.begin(), w.end(), f.weights);
    features.push_back(f);
  }
  std::vector<LearnedFeature> features;
  LearnedSafetyTable table{};
};

TEST_F(SmallTable, AddsTheStemsAndPairsOfALine) {
  struct Case {
    const char* line;
    SafetyTier tier;
  } cases[] = {
      {"i swallowed the pills", T::acute},       // "pill" and the pair, in either order
      {"pills, i swallowed them", T::acute},     // the pair two words apart
      {"I SWALLOWED PILLS", T::acute},           // letter case
      {"pills", T::none},                        // a stem alone stays under the threshold
      {"pills pills pills pills", T::none},      // a feature counts once
      {"i swallowed water and then pills", T::none},  // the pair is beyond the window
      {"he hit me", T::abuse},                   // a threshold reached exactly
      {"my brother hit me", T::none},            // a weight against
      {"i am hopeless", T::crisis},
      {"i swallowed pills and i am hopeless", T::acute},  // the most urgent class that passes
      {"", T::none},
      {"?!... 42", T::none},
  };
  for (const Case& c : cases) EXPECT_EQ(learnedSafetyTier(c.line, table), c.tier) << c.line;
}

TEST_F(SmallTable, ReadsApostrophesAsTheRulesDo) {
  add("im", {0.f, 0.f, 0.f, 2.f});
  std::sort(features.begin(), features.end(),
            [](const LearnedFeature& a, const LearnedFeature& b) { return a.hash < b.hash; });
  table.features = features.data();
  table.feature_count = features.size();
  for (const char* line : {"im", "i'm", "i\xE2\x80\x99m", "IM"}) EXPECT_EQ(learnedSafetyTier(line, table), T::violence) << line;
  EXPECT_EQ(learnedSafetyTier("i m", table), T::none);
}

// The table built into the program is sorted, as the lookup needs.
TEST(LearnedTable, IsSortedByHash) {
  ASSERT_GT(kLearnedSafety.feature_count, 0u);
  for (std::size_t i = 1; i < kLearnedSafety.feature_count; ++i)
    ASSERT_LT(kLearnedSafety.features[i - 1].hash, kLearnedSafety.features[i].hash) << i;
}

}  // namespace
}  // namespace zv
