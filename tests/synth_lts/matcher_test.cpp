// The rule matcher's contexts and classes, on small rule sets compiled for
// each test, and the rule compiler's checks.
#include <gtest/gtest.h>

#include <string>

#include "synth/src/lts.h"
#include "tools/rulegen/rule_compiler.h"

namespace {

constexpr const char* kProperties =
    "property consonant BCDFGHJKLMNPQRSTVWXZ\n"
    "property sibilant CGJSXZ\n"
    "property at DJLNRSTZ\n"
    "property voiced BDGJLMNRVWZ\n"
    "property vowel AEIOUY\n"
    "property front EIY\n";

// Compiles `rules` with the usual letter properties; every letter whose list
// has no catch-all of its own gets one that says nothing.
CompiledRules compile(const std::string& rules, const std::string& greedy = "greedy _ end") {
  std::string source = std::string(kProperties) + greedy + "\n" + rules + "\n";
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string catch_all = std::string("[") + c + "]=";
    if (rules.rfind(catch_all, 0) != 0 && rules.find("\n" + catch_all) == std::string::npos)
      source += catch_all + "\n";
  }
  CompiledRules out;
  std::string error;
  EXPECT_TRUE(compileRules(source, out, error)) << error;
  out.set.image = out.image.data();
  return out;
}

std::string say(const CompiledRules& r, std::string_view word) {
  if (r.image.empty()) return "(no rules)";
  CountedBuffer out;
  out.clear();
  EXPECT_EQ(wordToPhonemes(r.set, word, out), SynthError::ok);
  return std::string(out.text());
}

struct Case {
  const char* word;
  const char* phonemes;
};

void expectSays(const CompiledRules& r, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(say(r, c.word), c.phonemes) << c.word;
}

TEST(RuleMatcher, FirstMatchingRuleWinsAndUsesUpItsMatchText) {
  CompiledRules r = compile("[AB]=k\n[A]=m\n[B]=b\n");
  expectSays(r, {{"AB", "k"}, {"AC", "m"}, {"BAB", "bk"}, {"A.B", "mb"}, {"A'B", "mb"}});
}

TEST(RuleMatcher, PlainContextsAndTheWordEdges) {
  CompiledRules r = compile("_[A]_=AA\nT[A]=EY\n[A]T=AE\n__[B]=b\n");
  expectSays(r, {{"A", "AA"}, {"TA", "EY"}, {"AT", "AE"}, {"XA", ""}, {"B", "b"}});
}

TEST(RuleMatcher, WindowHoldsTheNextWordsFirstLetter) {
  CompiledRules r = compile("[A]_V=EY\n");
  CountedBuffer window, out;
  out.clear();
  buildRuleWindow(window, "A", 'V');
  ASSERT_EQ(matchLetterRules(r.set, window, 1, out), SynthError::ok);
  EXPECT_EQ(out.text(), "EY");
  out.clear();
  buildRuleWindow(window, "A", 'K');
  ASSERT_EQ(matchLetterRules(r.set, window, 1, out), SynthError::ok);
  EXPECT_EQ(out.text(), "");
}

TEST(RuleMatcher, VowelRunsGreedyOrOneAtATime) {
  // Before a vowel letter "#" must leave that vowel for it; a greedy "#"
  // swallows it and the rule cannot match.
  const std::string rules = "[B]#A=b\n";
  expectSays(compile(rules), {{"BEA", "b"}, {"BEEA", "b"}, {"BA", ""}});
  expectSays(compile(rules, "greedy A _ end"), {{"BEA", ""}, {"BEEA", ""}});
  // Before a consonant, greedy or not, the whole run is taken.
  expectSays(compile("[B]#T=b\n", "greedy T"), {{"BEAT", "b"}, {"BT", ""}});
  expectSays(compile("[B]#T=b\n", "greedy _"), {{"BEAT", "b"}, {"BT", ""}});
}

TEST(RuleMatcher, ConsonantClasses) {
  expectSays(compile("[B]:E=b\n"), {{"BE", "b"}, {"BSTE", "b"}, {"BSTA", ""}});
  expectSays(compile("[B]*E=b\n"), {{"BE", ""}, {"BSE", "b"}, {"BSTE", "b"}});
  expectSays(compile("[B]^E=b\n"), {{"BSE", "b"}, {"BSTE", ""}, {"BE", ""}});
  expectSays(compile("[B].=b\n"), {{"BD", "b"}, {"BT", ""}, {"BA", ""}});
  // A marked class takes another letter when the symbol after it fails; it
  // never gives back the consonant it took first.
  expectSays(compile("[B]:T=b\n"), {{"BSST", "b"}, {"BST", "b"}, {"BT", ""}, {"BSSA", ""}});
}

TEST(RuleMatcher, QuCountsAsAConsonantLookingLeft) {
  expectSays(compile("_^[A]=m\n*[O]=b\n"), {{"QUA", "m"}, {"TA", "m"}, {"UA", ""}, {"QUO", "b"}, {"UO", ""}});
}

TEST(RuleMatcher, FrontVowelAndSibilantClasses) {
  expectSays(compile("[C]+=s\n"), {{"CE", "s"}, {"CI", "s"}, {"CY", "s"}, {"CA", ""}});
  // "&" and "@" take CH, SH (and TH) as one sound, looking back.
  expectSays(compile("_&[A]=m\n"), {{"SA", "m"}, {"XA", "m"}, {"CHA", "m"}, {"SHA", "m"}, {"HA", ""}, {"TA", ""}});
  expectSays(compile("_@[A]=m\n"), {{"TA", "m"}, {"THA", "m"}, {"NA", "m"}, {"PA", ""}, {"HA", ""}});
}

TEST(RuleMatcher, EndingClasses) {
  expectSays(compile("[B]%=b\n"), {{"BE", "b"},   {"BED", "b"},  {"BES", "b"}, {"BER", "b"},
                                   {"BERS", "b"}, {"BELY", "b"}, {"BING", "b"}, {"BIN'", "b"},
                                   {"BEN", ""},   {"BEDS", ""},  {"B", ""}});
  expectSays(compile("[B]!=b\n"), {{"B", "b"}, {"B'", "b"}, {"BLY", "b"}, {"BMENT", "b"}, {"BNESS", "b"},
                                   {"BS", "b"}, {"BA", ""}, {"BLYX", ""}});
  // The ending is used up: nothing follows it.
  expectSays(compile("[B]%T=b\n"), {{"BET", ""}, {"BINGT", "b"}});
  expectSays(compile("[B]-=b\n"), {{"BY", "b"}, {"BIE", "b"}, {"BI", ""}});
}

TEST(RuleMatcher, OutputPastTheBufferIsARangeError) {
  CompiledRules r = compile("[A]=AAAAAA\n");
  CountedBuffer out;
  out.clear();
  EXPECT_EQ(wordToPhonemes(r.set, std::string(120, 'A'), out), SynthError::range_error);
  EXPECT_LE(out.count(), 255);
  out.clear();
  EXPECT_EQ(wordToPhonemes(r.set, std::string(42, 'A'), out), SynthError::ok);
  EXPECT_EQ(out.count(), 252);
}

TEST(RuleMatcher, ATruncatedImageEndsTheWalkInsteadOfRunningOn) {
  CompiledRules r = compile("[AB]=k\n[A]=m\n");
  // Cut the image inside the first rule of A: its parts lose their markers.
  std::vector<std::uint8_t> cut(r.image.begin(), r.image.begin() + 3);
  RuleSet damaged = r.set;
  damaged.image = cut.data();
  damaged.image_size = cut.size();
  CountedBuffer out;
  out.clear();
  EXPECT_EQ(wordToPhonemes(damaged, "ABBA", out), SynthError::ok);
  EXPECT_LE(out.count(), 4);
}

TEST(RuleCompiler, RejectsBrokenRuleSets) {
  struct Bad {
    const char* source;
    const char* reason;
  };
  std::string all_catch;
  for (char c = 'B'; c <= 'Z'; ++c) all_catch += std::string("[") + c + "]=\n";
  for (Bad b : {Bad{"[AB]=k\n", "no catch-all"},
                Bad{"[A]=\n[AB]=k\n", "after the catch-all"},
                Bad{"[A]=T\n", "not whole phoneme codes"},
                Bad{"[A]=a\n", "not whole phoneme codes"},
                Bad{"[A]=UI\n", "not whole phoneme codes"},
                Bad{"[A]=AA5\n", "not whole phoneme codes"},
                Bad{"%[A]=\n", "cannot look this way"},
                Bad{"[A]&=\n", "cannot look this way"},
                Bad{"[A=\n", "LEFT[MATCH]RIGHT=OUTPUT"},
                Bad{"property round AO\n", "unknown property"}}) {
    CompiledRules out;
    std::string error;
    EXPECT_FALSE(compileRules(std::string(b.source) + all_catch, out, error)) << b.source;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.source << " -> " << error;
  }
}

}  // namespace
