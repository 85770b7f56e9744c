// The keyword scan passes over keywords it can rule out without a search
// (missing bytes, pairs or triples of the line; families of keywords that
// share the missing bytes). Its winner must stay exactly the one a plain
// search of every keyword gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"
#include "tests/reply_brain/fixture.h"

namespace zv {
namespace {

// The scan as the rule brain defines it, keyword by keyword: lower-cased,
// stars left out, found anywhere in the padded line; the longest keyword of
// the first run of equal ranks with any hit wins, the earlier on a tie.
const SpeechPackEntry* plainScan(const SpeechPack& pack, std::string_view line) {
  std::string padded(1, ' ');  // appended, not " " + ...: GCC 12 warns falsely on that in release builds
  padded.append(line).push_back(' ');
  const SpeechPackEntry* best = nullptr;
  std::size_t best_len = 0;
  for (std::size_t i = 0; i < pack.mappings.size(); ++i) {
    const SpeechPackEntry& e = pack.mappings[i];
    if (i > 0 && e.rank != pack.mappings[i - 1].rank) {
      if (best != nullptr) break;
      best_len = 0;
    }
    for (std::string_view k : e.keywords) {
      std::string needle;
      for (char c : k)
        if (c != '*') needle += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      if (padded.find(needle) != std::string::npos && k.size() > best_len) {
        best = &e;
        best_len = k.size();
      }
    }
  }
  return best;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Small packs where a family skip could go wrong: siblings that differ only
// after the missing bytes, a star inside the missing run, a single-byte
// needle, keywords shorter than the missing run.
TEST(KeywordScan, FamiliesAreSkippedOnlyWhenTheirMissingBytesAreShared) {
  SpeechPack pack = test::makePack(
      test::entry(9, R"(" AB X", " AB Y", " AB Z", " AB", " A*Q", " AQ", "Q", " ABZ")", R"("one")") + "," +
      test::entry(8, R"(" CAT.", " CAT,", " CAT ", " DOG?")", R"("two")"));
  for (const char* line : {"ab z", "ab", "aq", "q", "abz", "x ab y", "the cat", "cat, dog", "dog?", "", "a q",
                           "ab x ab", "zzz"}) {
    EXPECT_EQ(answeringEntry(pack, line), plainScan(pack, line)) << '"' << line << '"';
  }
}

// Lines made from a pack's keywords with words and marks around them, and
// lines of random words from them.
std::vector<std::string> linesFrom(const SpeechPack& pack) {
  std::vector<std::string> words;
  std::vector<std::string> lines;
  const char* marks[] = {"", "?", "...", " :(", "!!", ",", "'", "-"};
  std::size_t n = 0;
  for (const auto& e : pack.mappings) {
    for (std::string_view k : e.keywords) {
      std::string line = lowered(k);
      line.erase(std::remove(line.begin(), line.end(), '*'), line.end());
      if (++n % 5 == 0) lines.push_back("well" + line + marks[n % 8] + " today");
      if (n % 3 == 0) words.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  std::mt19937 rng(31);
  for (int i = 0; i < 400; ++i) {
    std::string line;
    for (int w = 0; w < 8; ++w) line += words[rng() % words.size()] + marks[rng() % 8] + " ";
    lines.push_back(line);
  }
  return lines;
}

SpeechPack loaded(const char* path) {
  auto pack = loadSpeechPackFile(path, &gpa());
  EXPECT_TRUE(pack.ok()) << path << ": " << errorName(pack.error());
  return pack.ok() ? std::move(*pack) : SpeechPack{};
}

TEST(KeywordScan, OurPackPicksWhatAPlainSearchPicks) {
  SpeechPack pack = loaded(ZV_SPEECH_PACK);
  std::vector<std::string> lines = linesFrom(pack);
  for (const std::string& line : lines) {
    const SpeechPackEntry* fast = answeringEntry(pack, line);
    const SpeechPackEntry* plain = plainScan(pack, line);
    EXPECT_EQ(fast, plain) << '"' << line << "\": " << (fast ? fast->keywords.front() : "none") << " instead of "
                           << (plain ? plain->keywords.front() : "none");
  }
  EXPECT_GT(lines.size(), 500u);
}

// A pack without tagged safety groups names its safety groups by keywords: the
// question whether one answers scans only up to the last of them, and must
// answer as the whole scan would.
TEST(KeywordScan, APackWithoutSafetyTablesIsAskedByItsKeywords) {
  SpeechPack pack = loaded(ZV_SOURCE_DIR "/tests/fixtures/speech_pack_923.json");
  ASSERT_EQ(pack.safety, nullptr);
  std::vector<std::string> lines = linesFrom(pack);
  for (const std::string& line : lines) {
    const SpeechPackEntry* plain = plainScan(pack, line);
    EXPECT_EQ(answeringEntry(pack, line), plain) << '"' << line << '"';
    EXPECT_EQ(answersForSafety(pack, line), plain != nullptr && isSafetyEntry(*plain)) << '"' << line << '"';
  }
  EXPECT_GT(lines.size(), 500u);
}

}  // namespace
}  // namespace zv
