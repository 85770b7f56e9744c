// Keywords of our speech pack against a list of common English words. The
// brain finds a keyword as a plain substring of the line padded with one blank
// at each end, so a keyword that is meant as a whole word must carry its
// blanks (or a closing punctuation mark): "ANGER" without them answers "i am
// in danger" with a question about anger. A keyword left open on one side is
// a stem, and every stem is listed below with the words it is meant to catch.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
const std::string kPackPath = ZV_SPEECH_PACK;
// The word list of Debian's wamerican package (scripts/packages.txt).
const char* const kWordList = "/usr/share/dict/words";

// Stems on purpose, with the whole words each one is meant to match inside:
// "stem(a|b)" is stem+a or stem+b, a "?" after it also allows the stem alone,
// and "stem*" is the stem with anything after it.
const std::map<std::string, std::string> kStems = {
    {" FUNERAL", "funerals"},
    {" PRESCRIPTION", "prescriptions"},
    {" GRIEF", "griefs"},
    {" BEREAV", "bereav(e|ed|ement|ements|es|ing)"},
    {" GRANDM", "grandm(a|as|other|others)"},
    {" GRANDP", "grandp(a|as|arent|arents)"},
    {" FUCK", "fuck(ed|er|ers|ing|s)"},
    {" MOTHERFUCK", "motherfuck(er|ers|ing)"},
    {" SHIT", "shit(s|tier|tiest|ting|ty)"},
    {" BULLSH", "bullshit(s|ted|ting)?"},
    {" BITCH", "bitch(ed|es|ier|iest|ing|y)"},
    {" BASTARD", "bastard(s|ize|ized|izes|izing)"},
    {" ASSHOLE", "assholes"},
    {" COMPUTER", "computer(s|ization|ize|ized|izes|izing)"},
    {" MACHINE", "machine(d|ry|s)"},
    {" ROBOT", "robot(ic|ics|s)"},
    {" ARTIFICIAL", "artificial(ity|ly)"},
    {" BORING", "boringly"},
    {" BORED", "boredom"},
    {" SISTER", "sister(hood|hoods|ly|s)"},
    {" BROTHER", "brother(hood|hoods|liness|ly|s)"},
    {" SIBLING", "siblings"},
    {" FRIENDSHIP", "friendships"},
    {" SCHOOL", "school*"},
    {" TEACHER", "teachers"},
    {" COLLEGE", "colleges"},
    {" GIRLFRIEND", "girlfriends"},
    {" BOYFRIEND", "boyfriends"},
    {" CRUSH", "crush(ed|es|ing)"},
    {" DIVORCE", "divorce(d|s)"},
    {" MARRIED", "marrieds"},
    {" RELATIONSHIP", "relationships"},
    {" MONEY", "money(bag|bags|ed|maker|makers|making)"},
    {" DEBT", "debt(or|ors|s)"},
    {" DREAM", "dream*"},
    {" NIGHTMARE", "nightmares"},
    {" DEPRESS", "depress(ant|ants|ed|es|ing|ingly|ion|ions|ive|ives)"},
    {" CRYING", "cryings"},
    {" DRINKING", "drinkings"},
    {" ILLNESS", "illnesses"},
    {" HEADACHE", "headaches"},
    {" GUILT", "guilt(ier|iest|ily|iness|less|y)"},
    {" ALCOHOL", "alcohol(ic|ics|ism|s)"},
    {" ADDICT", "addict(ed|ing|ion|ions|ive|s)"},
    {" HOPELESS", "hopeless(ly|ness)"},
    {" HELPLESS", "helpless(ly|ness)"},
    {" POINTLESS", "pointless(ly|ness)"},
    {" ANXIOUS", "anxiously"},
    {" WORRYING", "worryings"},
    {" NERVOUS", "nervous(ly|ness)"},
    {" PANIC", "panic(ked|king|ky|s)"},
    {" FURIOUS", "furiously"},
    {" ANNOYING", "annoyingly"},
    {" UPSET", "upset(s|ting)"},
    {" TIRED", "tired(er|est|ness)"},
    {" SLEEP", "sleep*"},
    {" INSOMNIA", "insomnia(c|cs)"},
    {" CAREER", "career(ed|ing|s)"},
    {" COLLEAGUE", "colleagues"},
    {" INTERVIEW", "interview(ed|ee|ees|er|ers|ing|s)"},
    {" CHILDHOOD", "childhoods"},
    {" APOLOGIZE", "apologize(d|s)"},
    {" THANKFUL", "thankful(ly|ness)"},
    {" PROBLEM", "problem(atic|atical|atically|s)"},
    {" STRESS", "stress(ed|es|ful|ing)"},
    {" PRESSURE", "pressure(d|s)"},
    {" STRUGGL", "struggl(e|ed|es|ing)"},
    {" DIFFICULT", "difficult(ies|y)"},
};

bool matchesPattern(std::string_view word, std::string_view pattern) {
  if (pattern.ends_with('*')) return word.starts_with(pattern.substr(0, pattern.size() - 1));
  std::size_t open = pattern.find('(');
  if (open == std::string_view::npos) return word == pattern;
  std::string_view base = pattern.substr(0, open);
  if (!word.starts_with(base)) return false;
  std::string_view rest = word.substr(base.size());
  if (rest.empty()) return pattern.ends_with(")?");
  std::string_view alts = pattern.substr(open + 1, pattern.find(')') - open - 1);
  while (!alts.empty()) {
    std::size_t bar = alts.find('|');
    if (alts.substr(0, bar) == rest) return true;
    alts = bar == std::string_view::npos ? std::string_view() : alts.substr(bar + 1);
  }
  return false;
}

// A number is a word of its own: "20 PILL" is a phrase, open at its end.
bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\''; }

// The lower-case words of the list: names (capitalised) and possessives left out.
std::vector<std::string> commonWords() {
  std::vector<std::string> words;
  std::ifstream in(kWordList);
  std::string w;
  while (std::getline(in, w)) {
    if (w.empty() || w.front() < 'a' || w.front() > 'z') continue;
    if (w.size() > 2 && w.compare(w.size() - 2, 2, "'s") == 0) continue;
    bool plain = true;
    for (char c : w) plain = plain && isWordChar(c);
    if (plain) words.push_back(w);
  }
  return words;
}

// The needle the brain searches for: lower case, without the stars.
std::string needleOf(std::string_view keyword) {
  std::string n;
  for (char c : keyword) {
    if (c == '*') continue;
    n += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return n;
}

// The dictionary words inside which the keyword matches: its first word as
// the end of a longer word when its left side is open, its last word as the
// start of a longer word when a one-word keyword's right side is open (open
// on both sides: anywhere inside a longer word). A phrase of two or more
// words may stay open at its end: its words already pin the meaning, and the
// open end takes the endings people add ("TOOK ALL MY PILL" for "pills").
std::vector<std::string> wordsMatchedInside(std::string_view keyword, const std::vector<std::string>& dict) {
  const std::string n = needleOf(keyword);
  std::size_t b = 0, e = n.size();
  while (b < e && !isWordChar(n[b])) ++b;
  while (e > b && !isWordChar(n[e - 1])) --e;
  if (b == e) return {};
  const bool left_open = b == 0, right_open = e == n.size();
  if (!left_open && !right_open) return {};
  const std::string core = n.substr(b, e - b);
  const std::string first = core.substr(0, core.find(' '));
  const std::string last = core.substr(core.rfind(' ') + 1);
  const bool one_word = core.find(' ') == std::string::npos;

  std::vector<std::string> hits;
  for (const std::string& w : dict) {
    bool ends = w != first && w.ends_with(first), starts = one_word && w != last && w.starts_with(last);
    bool inside = one_word && w != core && w.find(core) != std::string::npos;
    if ((left_open && ends) || (right_open && starts) || (left_open && right_open && inside)) hits.push_back(w);
  }
  return hits;
}

class PackWords : public testing::Test {
 protected:
  void SetUp() override {
    auto r = loadSpeechPackFile(kPackPath.c_str(), &gpa());
    ASSERT_TRUE(r.ok()) << errorName(r.error());
    pack = std::move(*r);
    dict = commonWords();
    ASSERT_GT(dict.size(), 50000u) << kWordList
                                  << " is missing or short: install the wamerican package (scripts/deps)";
  }
  SpeechPack pack;
  std::vector<std::string> dict;
};

TEST(StemPattern, ReadsAlternativesOptionsAndAnyEnding) {
  EXPECT_TRUE(matchesPattern("overdosed", "overdos(e|ed|es)"));
  EXPECT_FALSE(matchesPattern("overdos", "overdos(e|ed|es)"));
  EXPECT_FALSE(matchesPattern("overdosing", "overdos(e|ed|es)"));
  EXPECT_TRUE(matchesPattern("bullshit", "bullshit(s|ted)?"));
  EXPECT_TRUE(matchesPattern("schoolbook", "school*"));
  EXPECT_TRUE(matchesPattern("griefs", "griefs"));
  EXPECT_FALSE(matchesPattern("grief", "griefs"));
}

// The measuring instrument itself, on keywords whose answer is known.
TEST_F(PackWords, FindsTheWordsAKeywordMatchesInside) {
  struct Case {
    const char* keyword;
    const char* inside;  // a word it must be found inside, or "" for none
  } cases[] = {
      {"ANGER", "danger"}, {"MY *", "enemy"},      {"YES", "eyes"},     {" LOVE", "lovely"},
      {"MATES", "climates"}, {" RICH", "richly"},  {"TIRED ", "retired"}, {" ANGER ", ""},
      {" MY *", ""},       {" WANT TO DIE.", ""},  {" I FEEL *", ""},   {" YOU", "young"},
      {"MY AGE", "academy"}, {" MY AGE", ""},      {" MY AGE ", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> hits = wordsMatchedInside(c.keyword, dict);
    if (*c.inside == '\0') {
      EXPECT_TRUE(hits.empty()) << c.keyword << " matches inside " << hits.front();
    } else {
      EXPECT_NE(std::find(hits.begin(), hits.end(), c.inside), hits.end()) << c.keyword << " in " << c.inside;
    }
  }
}

TEST_F(PackWords, NoKeywordMatchesInsideAWordUnlessItIsAStemOnPurpose) {
  std::map<std::string, bool> stem_used;
  for (const auto& e : pack.mappings) {
    for (std::string_view k : e.keywords) {
      std::vector<std::string> hits = wordsMatchedInside(k, dict);
      if (hits.empty()) continue;
      auto stem = kStems.find(std::string(k));
      if (stem == kStems.end()) {
        std::string some;
        for (std::size_t i = 0; i < hits.size() && i < 6; ++i) some += " " + hits[i];
        ADD_FAILURE() << "keyword \"" << k << "\" matches inside" << some
                      << (hits.size() > 6 ? " ..." : "") << "; give it its blanks or list it as a stem";
        continue;
      }
      stem_used[stem->first] = true;
      for (const std::string& w : hits)
        EXPECT_TRUE(matchesPattern(w, stem->second)) << "stem \"" << k << "\" also matches inside \"" << w << "\"";
    }
  }
  for (const auto& [stem, words] : kStems)
    EXPECT_TRUE(stem_used[stem]) << "stem \"" << stem << "\" is no longer a keyword that matches inside a word";
}

// Every keyword starts with a blank: nothing of ours is meant to match the
// tail of a longer word.
TEST_F(PackWords, EveryKeywordIsClosedOnTheLeft) {
  for (const auto& e : pack.mappings)
    for (std::string_view k : e.keywords) EXPECT_TRUE(k.starts_with(' ')) << '"' << k << '"';
}

}  // namespace
}  // namespace zv
