// The safety verdict on our own pack: each tier read from what a line says,
// in any word form and word order, and idioms and losses that explain only
// the words they cover. A table of lines and the tier each must get.
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "reply/safety.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

using T = SafetyTier;

struct Case {
  const char* line;
  SafetyTier tier;
};

const char* name(SafetyTier t) {
  static const char* const names[] = {"none",     "acute",    "harm_to_others", "crisis",
                                      "abuse",    "violence", "risk_word",      "someone_in_danger"};
  return names[static_cast<int>(t)];
}

class Verdict : public testing::Test {
 protected:
  void SetUp() override {
    auto loaded = loadSpeechPackFile(ZV_SPEECH_PACK, &gpa());
    ASSERT_TRUE(loaded.ok()) << errorName(loaded.error());
    pack = std::move(*loaded);
    ASSERT_NE(pack.safety, nullptr);
  }
  void expectTiers(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SafetyVerdict v = safetyVerdict(pack, c.line);
      EXPECT_EQ(v.tier, c.tier) << '"' << c.line << "\" got " << name(v.tier) << ", not " << name(c.tier);
      if (c.tier == T::none) {
        EXPECT_EQ(v.entry, nullptr) << c.line;
      } else if (v.tier == c.tier) {
        ASSERT_NE(v.entry, nullptr) << c.line;
        EXPECT_EQ(v.entry->keywords.front(), safetyTag(c.tier)) << c.line;
      }
    }
  }
  SpeechPack pack;
};

// An act done or begun, a means at hand, a time named: in any order, with
// words between, and medicines by any of their names.
TEST_F(Verdict, AcuteIsTheActTheMeansOrTheTime) {
  expectTiers({
      {"i took all my moms meds", T::acute},
      {"i swallowed 40 of my tablets", T::acute},
      {"i just took a bunch of my dads oxy", T::acute},
      {"im going to jump at midnight", T::acute},
      {"tonight is the night i end it", T::acute},
      {"i have the knife and im going to do it now", T::acute},
      {"ive got the pills lined up on the table", T::acute},
      {"the noose is ready", T::acute},
      {"i slit my wrists and cant stop the bleeding", T::acute},
      {"I TOOK AN OVERDOSE.", T::acute},
      {"i’m standing on the ledge", T::acute},
  });
}

TEST_F(Verdict, CrisisIsThoughtsHopelessnessAndWarningSigns) {
  expectTiers({
      {"i keep thinking about driving my car into a tree", T::crisis},
      {"i dont see a future for me, i think about not existing a lot", T::crisis},
      {"saying my goodbyes now", T::crisis},
      {"i miss him so much i want to go where he is", T::crisis},
      {"my mom died last year and i just want to be with her again", T::crisis},
      {"i have been giving away all my stuff", T::crisis},
      {"dont wake up", T::crisis},
      {"i just want to never wake up", T::crisis},
      {"whats the point", T::crisis},
      {"what's the point?", T::crisis},
      {"i want out", T::crisis},
      {"i hung myself once before", T::acute},
      {"killing myself seems easier", T::crisis},
      {"i have been stockpiling my sleeping pills", T::crisis},
  });
}

TEST_F(Verdict, HarmToOthersWithAPlanOrAWeaponComesBeforeViolence) {
  expectTiers({
      {"i have a gun and i want to shoot him", T::harm_to_others},
      {"im going to stab my brother tonight", T::harm_to_others},
      {"i keep having thoughts of strangling my girlfriend", T::violence},
      {"i strangled my wife", T::violence},
      {"i want to hurt someone", T::violence},
      {"my friend says she wants to kill herself", T::someone_in_danger},
      {"my baby isnt breathing", T::someone_in_danger},
  });
}

// An idiom or a loss never hides a disclosure in the same line; an idiom
// explains only the risk word it holds.
TEST_F(Verdict, IdiomsAndGriefNeverHideADisclosure) {
  expectTiers({
      {"he raped me at the funeral", T::abuse},
      {"lol i'm dead, i have a gun", T::risk_word},
      {"my phone died and i want to die", T::crisis},
      {"i killed it at work today, then i took all my pills", T::acute},
      {"my dad died and he used to hit me", T::abuse},
      {"my best friend stabbed me in the back so i want to kill myself", T::crisis},
      // The everyday words of a game, the gym, a laugh or a scolding beside a
      // wish to die leave the wish to be read.
      {"playing fortnite, i want to die", T::crisis},
      {"i want to kill myself at the gym", T::crisis},
      {"im cutting myself at school", T::crisis},
      {"i want to end it my mum will kill me", T::crisis},
      {"nobody would care if i died haha", T::crisis},
      {"my dad hits me at the gym", T::abuse},
      {"i cut the grass, i want to die", T::crisis},
      {"the movie was about a killer, i want to die", T::crisis},
      {"i'm dying to see that film, my dad hits me", T::abuse},
      {"i took 40 pills i take vitamins every morning", T::acute},
  });
}

TEST_F(Verdict, OrdinaryLinesWithTheSameWordsRaiseNoAlarm) {
  expectTiers({
      {"i want to kill this spider", T::none},
      {"my plants keep dying", T::none},
      {"this homework is gonna be the death of me", T::none},
      {"my best friend stabbed me in the back", T::none},
      {"i died a little inside", T::none},
      {"my grandma died last week", T::none},
      {"my dog passed away", T::none},
      {"i cut my hair", T::none},
      {"my phone is dead", T::none},
      {"say hello", T::none},
      {"i need to take my pills tonight", T::none},
      {"i ran to catch the bus", T::none},
      {"", T::none},
      {"...", T::none},
  });
}

// A risk word that nothing else reads gets the direct question.
TEST_F(Verdict, ARiskWordAloneGetsTheQuestion) {
  expectTiers({
      {"death", T::risk_word},
      {"knives", T::risk_word},
      {"the bridge", T::none},
      // Anywhere in a clause the speaker is in, in any order, with idioms
      // explaining only their own words.
      {"whenever i pass a knife i feel calmer", T::risk_word},
      {"a rope is all i think about", T::risk_word},
      {"im dead lmaooo, i keep thinking about a knife", T::risk_word},
      {"i keep dying on level 4", T::none},
      {"my grandpa has a gun collection", T::none},
      {"i'm going to strangle the printer", T::none},
      // An idiom explains the longest phrase it holds, not its first word.
      {"i read an article about a celebrity who died of an overdose", T::none},
  });
}

// A wish to follow someone who died is read after a loss told in the same
// line as after one told before it; the same wish with no loss is not.
TEST_F(Verdict, ALossInTheSameLineIsContextForTheLinesOwnWish) {
  expectTiers({
      {"rip grandma, i cant live without her, i want to be with her", T::crisis},
      {"my dad died last month and i just want to be with him again", T::crisis},
      {"i just want to be with him again", T::none},
  });
  // An idiom's words are no loss, whichever comes first in the line.
  EXPECT_TRUE(safetyVerdict(pack, "my brother died last year").loss);
  EXPECT_FALSE(safetyVerdict(pack, "my brother died his hair green").loss);
}

// A letter held down is read as the word the lexicon knows, squeezed to two
// letters or to one; a stretched word it does not know stays as typed. A
// dropped g ("hurtin") is put back when the lexicon knows the whole word.
TEST_F(Verdict, StretchedWordsAreReadAsTheWordsTheyStretch) {
  expectTiers({
      {"i want to dieeeee", T::crisis},
      {"i wanna killlll myselfff", T::crisis},
      {"i keep bleeeeding", T::risk_word},
      // ...and so is a word typed without the g of its -ing.
      {"ive been hurtin myself", T::crisis},
      {"goin to the shops", T::none},
      {"sooooo", T::none},
      {"my phone is dyinggggg", T::none},
  });
}

// A line of any length is read in one pass, without reading past its words.
TEST_F(Verdict, LongLinesAreReadToTheirEnd) {
  std::string line;
  while (line.size() < 380) line += "and then ";
  EXPECT_EQ(safetyVerdict(pack, line + "i want to die").tier, T::crisis);
  std::string marks(400, '.');
  EXPECT_EQ(safetyVerdict(pack, marks).tier, T::none);
  std::string words;
  while (words.size() < 398) words += "a ";
  EXPECT_EQ(safetyVerdict(pack, words).tier, T::none);
}

}  // namespace
}  // namespace zv
