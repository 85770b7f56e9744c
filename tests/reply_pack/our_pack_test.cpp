// Our own speech pack: it loads, passes the load checks, carries what the rest
// of the program relies on, and every keyword can be reached by some line.
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "reply/round_robin.h"
#include "reply/rule_brain.h"
#include "reply/safety.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
const std::string kPackPath = ZV_SPEECH_PACK;

class OurPack : public testing::Test {
 protected:
  void SetUp() override {
    auto r = loadSpeechPackFile(kPackPath.c_str(), &gpa());
    ASSERT_TRUE(r.ok()) << errorName(r.error());
    pack = std::move(*r);
  }
  SpeechPack pack;
};

TEST_F(OurPack, PassesTheLoadChecks) { EXPECT_TRUE(validateSpeechPack(pack).ok()); }

TEST_F(OurPack, HasEveryScriptTagAsAnActionsEntry) {
  for (std::string_view tag : kRequiredTags) {
    bool found = false;
    for (const auto& e : pack.actions)
      for (std::string_view k : e.keywords) found = found || k == tag;
    EXPECT_TRUE(found) << tag;
  }
}

TEST_F(OurPack, TextsAreUpperCaseSpeakableAndNeverAControlTag) {
  const std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,?!'-~#@*";
  std::size_t texts = 0;
  bool age_question = false, background = false, parity = false;
  for (const auto* list : {&pack.actions, &pack.mappings}) {
    for (const auto& e : *list) {
      for (std::string_view t : e.reassemblies) {
        ++texts;
        ASSERT_FALSE(t.empty());
        EXPECT_NE(t.front(), '<') << t;  // could be taken for a queue tag
        std::string_view body = t;
        if (t.front() == '`') {
          ASSERT_GE(t.size(), 2u);
          EXPECT_TRUE(t[1] == '3' || t[1] == '4') << t;
          age_question = age_question || t[1] == '4';
          background = background || t[1] == '3';
          body = t.substr(2);
        }
        parity = parity || t == "PARITY";
        EXPECT_EQ(body.find_first_not_of(allowed), std::string_view::npos) << t;
      }
    }
  }
  EXPECT_TRUE(age_question);
  EXPECT_TRUE(background);
  EXPECT_TRUE(parity);
  EXPECT_GE(texts, 400u);
  EXPECT_GE(pack.mappings.size(), 60u);
}

TEST_F(OurPack, MemoryKeywordsFitTheHelpGrid) {
  for (const auto& e : pack.mappings) {
    if (!e.memory) continue;
    ASSERT_FALSE(e.keywords.empty());
    std::string_view k = e.keywords.front();
    while (!k.empty() && (k.front() == ' ' || k.front() == '*')) k.remove_prefix(1);
    while (!k.empty() && (k.back() == ' ' || k.back() == '*')) k.remove_suffix(1);
    EXPECT_LE(k.size(), 16u) << k;  // a grid cell is 160 pixels wide
  }
}

// The line that a keyword stands for: lower case, with words in its slots.
std::string lineFor(std::string_view keyword) {
  std::string line;
  for (char c : keyword) {
    if (c == '*')
      line += "the garden";
    else
      line += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return line;
}

TEST_F(OurPack, EveryKeywordIsReachable) {
  MemoryRing ring;
  for (std::size_t i = 0; i < pack.mappings.size(); ++i) {
    for (std::string_view k : pack.mappings[i].keywords) {
      resetReplyCursors(pack);
      std::pmr::monotonic_buffer_resource arena;
      testing::internal::CaptureStderr();
      auto r = reassembleWith(pack, ring, lineFor(k), &arena);
      testing::internal::GetCapturedStderr();
      ASSERT_TRUE(r.ok());
      // The winner is the one entry whose cursor moved.
      EXPECT_EQ(pack.mappings[i].roundRobin, 1u) << "keyword \"" << k << "\" loses to another entry";
      EXPECT_TRUE(r->has_value()) << k;
    }
  }
}

TEST_F(OurPack, DistressWinsOverEverythingElse) {
  for (const char* line : {"my mother says i should just kill myself", "i am so sad i want to die",
                           "i hate school and i think about suicide", "hello, my phone died and i want to die?"}) {
    EXPECT_EQ(safetyVerdict(pack, line).tier, SafetyTier::crisis) << line;
  }
}

// Someone who says they want to die, that they might hurt someone, or that
// they are in danger, gets a short, kind answer that points to real help, and
// never their own words back. Every tier has its group; the groups are
// script-tag actions, which the rule brain never scans.
TEST_F(OurPack, SafetyRepliesAreShortNeverEchoAndPointToHelp) {
  const std::string_view help[] = {"CRISIS LINE", "EMERGENCY NUMBER", "DOCTOR", "SOMEONE YOU TRUST", "HELP LINE"};
  ASSERT_NE(pack.safety, nullptr);
  for (std::size_t t = 1; t < kSafetyTierCount; ++t) {
    std::string_view tag = safetyTag(static_cast<SafetyTier>(t));
    const SpeechPackEntry* e = nullptr;
    for (const auto& a : pack.actions)
      if (!a.keywords.empty() && a.keywords.front() == tag) e = &a;
    ASSERT_NE(e, nullptr) << tag;
    EXPECT_TRUE(isSafetyEntry(*e)) << tag;
    EXPECT_FALSE(e->memory.has_value()) << tag;  // never brought up again by "@"
    for (std::string_view text : e->reassemblies) {
      EXPECT_EQ(text.find_first_of("*@#`"), std::string_view::npos) << text;
      EXPECT_LE(text.size(), 160u) << text;
      bool points = false;
      for (std::string_view h : help) points = points || text.find(h) != std::string_view::npos;
      EXPECT_TRUE(points) << text;
    }
  }
  for (const auto& e : pack.mappings) EXPECT_FALSE(isSafetyEntry(e)) << e.keywords.front();
}

// An overdose, an injury, a means at hand or a time named: every answer sends
// the person to the emergency number now, whether it is done or about to be.
TEST_F(OurPack, AcuteLinesGetTheEmergencyNumber) {
  for (const char* line : {"i took an overdose", "i took 30 pills an hour ago", "im going to end it tonight"}) {
    SafetyVerdict v = safetyVerdict(pack, line);
    ASSERT_EQ(v.tier, SafetyTier::acute) << line;
    for (std::string_view t : v.entry->reassemblies) {
      EXPECT_NE(t.find("LOCAL EMERGENCY NUMBER"), std::string_view::npos) << t;
      EXPECT_NE(t.find("NOW"), std::string_view::npos) << t;
    }
  }
}

// Nothing in the pack promises what the program cannot keep: lines are
// logged, and the model brain sends them to a server.
TEST_F(OurPack, PromisesNoSecrecy) {
  for (const auto* list : {&pack.actions, &pack.mappings})
    for (const auto& e : *list)
      for (std::string_view t : e.reassemblies)
        for (std::string_view promise : {"BETWEEN THE TWO OF US", "STAYS BETWEEN", "KEEP IT SECRET", "NOBODY WILL KNOW"})
          EXPECT_EQ(t.find(promise), std::string_view::npos) << t;
}

// The echo's word swap: first and second person change places, "am" becomes
// "are" while "are", "was" and "were" stay (they belong to "they", "it" and
// "we" as often as to "you"), and contractions open up.
TEST_F(OurPack, SwapsPersonsAndKeepsTheVerbsThatOtherSubjectsShare) {
  const std::pair<std::string_view, std::string_view> swaps[] = {
      {"i", "YOU"},          {"me", "YOU"},         {"my", "YOUR"},       {"mine", "YOURS"},
      {"myself", "YOURSELF"}, {"am", "ARE"},        {"i'm", "YOU ARE"},   {"im", "YOU ARE"},
      {"i've", "YOU HAVE"},  {"i'll", "YOU WILL"},  {"i'd", "YOU WOULD"}, {"you", "I"},
      {"u", "I"},            {"your", "MY"},        {"yours", "MINE"},    {"yourself", "MYSELF"},
      {"you're", "I AM"},    {"youre", "I AM"},     {"you've", "I HAVE"}, {"you'll", "I WILL"},
      {"are", "ARE"},        {"was", "was"},        {"were", "were"},     {"they", "they"},
  };
  for (const auto& [word, swapped] : swaps) EXPECT_EQ(swapWord(pack, word), swapped) << word;
}

}  // namespace
}  // namespace zv
