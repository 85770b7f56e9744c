// The English rule set: it compiles, the built-in tables match its source,
// every output is playable phoneme text, and common words come out right.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "synth/src/backend.h"
#include "synth/src/lts.h"
#include "tools/rulegen/rule_compiler.h"

namespace {

CompiledRules compileEnglish() {
  std::ifstream in(ENGLISH_RULES_PATH, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  CompiledRules rules;
  std::string error;
  EXPECT_TRUE(compileRules(text.str(), rules, error)) << error;
  return rules;
}

TEST(EnglishRules, BuiltInTablesMatchTheSource) {
  CompiledRules source = compileEnglish();
  const RuleSet& built = englishRules();
  ASSERT_EQ(built.image_size, source.image.size());
  EXPECT_TRUE(std::equal(source.image.begin(), source.image.end(), built.image));
  for (int k = 0; k < 26; ++k) EXPECT_EQ(built.rule_index[k], source.set.rule_index[k]);
}

TEST(EnglishRules, EveryOutputIsWholePhonemeCodesForTheBackEnd) {
  CompiledRules rules = compileEnglish();
  ASSERT_FALSE(rules.rules.empty());
  for (const SourceRule& r : rules.rules) {
    PhonemeParse parse;
    parsePhonemeText(r.output.data(), static_cast<int>(r.output.size()), &parse);
    EXPECT_FALSE(parse.abandoned) << "line " << r.line << ": " << r.output;
    for (int i = 0; i < parse.count; ++i) {
      // 1..43 are the sounds; 0 would be a pause and above 43 a control.
      EXPECT_TRUE(parse.codes[i] >= 1 && parse.codes[i] <= 43) << "line " << r.line << ": " << r.output;
    }
  }
}

TEST(EnglishRules, EveryLetterListEndsWithACatchAll) {
  // A letter in any surroundings gets some rule: none is silently skipped
  // by running off the end of its list into the next letter's rules.
  CompiledRules rules = compileEnglish();
  for (char c = 'A'; c <= 'Z'; ++c) {
    const SourceRule* last = nullptr;
    for (const SourceRule& r : rules.rules)
      if (r.letter == c) last = &r;
    ASSERT_NE(last, nullptr) << c;
    EXPECT_TRUE(last->match.empty() && last->left.empty() && last->right.empty()) << c;
  }
}

TEST(EnglishRules, CommonWords) {
  struct Case {
    const char* word;
    const char* phonemes;
  };
  for (Case c : {Case{"THE", "DHAX"},     Case{"OF", "AHv"},       Case{"ONE", "wAHn"},
                 Case{"YOU", "yUW"},      Case{"WAS", "wAAz"},     Case{"SAID", "sEHd"},
                 Case{"DON'T", "dOWnt"},  Case{"IT'S", "IHts"},    Case{"HE'S", "hIYz"},
                 Case{"MAKE", "mEYk"},    Case{"NATION", "nEYSHAXn"}, Case{"THINK", "THIHNGk"},
                 Case{"HELLO", "hEHlOW"}, Case{"DOCTOR", "dAAktER"}, Case{"NAME", "nEYm"},
                 Case{"PHONE", "fOWn"},   Case{"KNOW", "nOW"},     Case{"WANTED", "wAOntIXd"},
                 Case{"LOOKED", "lUHkt"}, Case{"PLAYED", "plEYd"}, Case{"CHANGES", "CHEYnjIXz"}}) {
    CountedBuffer out;
    out.clear();
    ASSERT_EQ(wordToPhonemes(englishRules(), c.word, out), SynthError::ok);
    EXPECT_EQ(out.text(), c.phonemes) << c.word;
  }
}

}  // namespace
