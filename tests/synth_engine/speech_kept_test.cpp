// Speech is never silently lost or left behind: a byte the scanner cannot
// read costs only a word break, and a failed call leaves nothing of itself in
// the engine for the next one.
#include <gtest/gtest.h>
#include <synth.h>

#include <string>
#include <vector>

#include "synth/src/engine_alloc.h"

namespace {

struct Said {
  std::int32_t status;
  std::vector<std::int16_t> samples;
};

Said say(Engine* engine, const std::string& text) {
  Said s{};
  std::int16_t* samples = nullptr;
  std::uint64_t count = 0;
  s.status = engineSay(engine, text.data(), text.size(), &samples, &count, nullptr);
  if (s.status == SYNTH_OK && count > 0) {
    s.samples.assign(samples, samples + count);
    engineFreeSamples(samples, count);
  }
  return s;
}

// What a new engine of `mode` with `settings` says for `text`.
std::vector<std::int16_t> sayFresh(std::int32_t mode, const EngineSettings& settings, const std::string& text) {
  Engine* e = engineCreate(mode);
  engineSetSettings(e, &settings);
  Said s = say(e, text);
  engineDestroy(e);
  EXPECT_EQ(s.status, SYNTH_OK) << text;
  return s.samples;
}

std::vector<std::int16_t> sayDefault(const std::string& text) {
  return sayFresh(SYNTH_MODE_PLAIN, EngineSettings{0, 0, 5, 5, 5}, text);
}

// Equal sample for sample; a failure reports the lengths, not the samples.
::testing::AssertionResult sameSamples(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " samples where " << want.size()
                                       << (got.size() == want.size() ? " different ones" : "") << " were expected";
}

double lengthRatio(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  return static_cast<double>(a.size()) / static_cast<double>(b.size());
}

// The curly apostrophe is a word break, so the sentence is spoken exactly as
// "I M HERE ..."; against "I'M HERE ..." it is longer only by the letter M
// read on its own (about 7 %).
TEST(SpeechKept, CurlyApostropheSpeaksTheSentence) {
  std::vector<std::int16_t> curly = sayDefault("I\xe2\x80\x99M HERE TO HELP YOU TODAY.");
  std::vector<std::int16_t> word_break = sayDefault("I M HERE TO HELP YOU TODAY.");
  std::vector<std::int16_t> apostrophe = sayDefault("I'M HERE TO HELP YOU TODAY.");
  ASSERT_FALSE(apostrophe.empty());
  EXPECT_TRUE(sameSamples(curly, word_break));
  EXPECT_NEAR(lengthRatio(curly, apostrophe), 1.0, 0.08);
}

TEST(SpeechKept, OneCurlyQuoteKeepsAllFiveSentences) {
  const std::string sentences[] = {"HELLO, I AM DOCTOR ZORVATH.", "I%sM HERE TO HELP YOU TODAY.",
                                   "TELL ME ABOUT YOUR MOTHER.", "HOW DOES THAT MAKE YOU FEEL?",
                                   "LET US TALK ABOUT IT."};
  auto reply = [&](const std::string& apostrophe, int leave_out) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
      if (i == leave_out) continue;
      std::string s = sentences[i];
      if (std::size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, apostrophe);
      text += (text.empty() ? "" : " ") + s;
    }
    return text;
  };
  std::vector<std::int16_t> curly = sayDefault(reply("\xe2\x80\x99", -1));
  std::vector<std::int16_t> ascii = sayDefault(reply("'", -1));
  ASSERT_FALSE(ascii.empty());
  EXPECT_NEAR(lengthRatio(curly, ascii), 1.0, 0.03);
  // Every sentence is heard: leaving any one out makes the reply shorter by
  // at least the better part of a second.
  for (int i = 0; i < 5; ++i) {
    std::vector<std::int16_t> four = sayDefault(reply("\xe2\x80\x99", i));
    EXPECT_GT(curly.size(), four.size() + 5000) << "sentence " << i;
  }
}

// Texts with typographic characters, as their UTF-8 bytes, and the plain text
// the engine speaks for each: the same samples.
TEST(SpeechKept, TypographicCharactersAndWhatIsSpoken) {
  struct Case {
    const char* what;
    const char* text;
    const char* spoken_as;
  } cases[] = {
      {"right single quote", "DON\xe2\x80\x99T WORRY.", "DON T WORRY."},
      {"double quotes", "\xe2\x80\x9cHELLO,\xe2\x80\x9d HE SAID.", "HELLO, HE SAID."},
      {"en dash", "MONDAY \xe2\x80\x93 FRIDAY", "MONDAY FRIDAY"},
      {"em dash", "WAIT\xe2\x80\x94LISTEN.", "WAIT LISTEN."},
      {"ellipsis", "WELL\xe2\x80\xa6 MAYBE.", "WELL MAYBE."},
      {"no-break space", "DOCTOR\xc2\xa0ZORVATH IS IN.", "DOCTOR ZORVATH IS IN."},
      {"e acute", "A CAF\xc3\xa9 NEARBY.", "A CAF NEARBY."},
      {"emoji", "THANK YOU \xf0\x9f\x98\x80 SO MUCH.", "THANK YOU SO MUCH."},
      {"stray and DEL bytes", "GOOD\x80\xff\x7f NIGHT.", "GOOD NIGHT."},
  };
  for (const Case& c : cases) {
    std::vector<std::int16_t> spoken = sayDefault(c.text);
    EXPECT_FALSE(spoken.empty()) << c.what;
    EXPECT_TRUE(sameSamples(spoken, sayDefault(c.spoken_as))) << c.what;
  }
}

// Raw phoneme text is handed to the back end as written: a byte it cannot
// play still silences that piece, as it always has.
TEST(SpeechKept, RawPhonemeRunsKeepTheirRule) {
  EXPECT_TRUE(sayDefault("<<~AA\xe2\x80\x99>").empty());
  EXPECT_FALSE(sayDefault("<<~AA>").empty());
}

// A word of 120 capital Ws, spelled letter by letter, overflows the front
// end's phoneme text.
const std::string kFailingText = std::string(120, 'W');

TEST(SpeechKept, AfterAFailureTheEngineIsAsNew) {
  struct Case {
    const char* what;
    std::int32_t mode;
    EngineSettings settings;
    const char* before;  // said before the failure
  } cases[] = {
      {"plain, defaults", SYNTH_MODE_PLAIN, {0, 0, 5, 5, 5}, ""},
      {"plain, own settings, a run left open", SYNTH_MODE_PLAIN, {1, 1, 7, 3, 6}, "<<S0P2 SLOW AND LOW"},
      {"markup, an open quote", SYNTH_MODE_MARKUP, {0, 1, 4, 6, 5}, "\"QUOTE <<D9 PAUSE"},
  };
  for (const Case& c : cases) {
    Engine* e = engineCreate(c.mode);
    engineSetSettings(e, &c.settings);
    ASSERT_EQ(say(e, c.before).status, SYNTH_OK) << c.what;
    ASSERT_EQ(say(e, kFailingText).status, SYNTH_FAILED) << c.what;
    for (const char* next : {"HELLO THERE.", "HI"}) {
      Said s = say(e, next);
      EXPECT_EQ(s.status, SYNTH_OK) << c.what;
      EXPECT_TRUE(sameSamples(s.samples, sayFresh(c.mode, c.settings, next))) << c.what << ", then " << next;
    }
    EngineSettings kept{};
    engineGetSettings(e, &kept);
    EXPECT_EQ(kept.pitch, c.settings.pitch) << c.what;
    engineDestroy(e);
  }
}

TEST(SpeechKept, RunningOutOfMemoryMidwayLeavesTheEngineAsNew) {
  const EngineSettings settings{0, 1, 6, 4, 5};
  std::string text = "<<P2 ";
  for (int i = 0; i < 40; ++i) text += "SENTENCE NUMBER " + std::to_string(i) + ".  ";
  const std::vector<std::int16_t> fresh = sayFresh(SYNTH_MODE_PLAIN, settings, "HELLO THERE.");
  int failures = 0;
  for (int allowed = 4; allowed < 40; allowed += 5) {
    Engine* e = engineCreate(SYNTH_MODE_PLAIN);
    engineSetSettings(e, &settings);
    libraryFailAfter(allowed);
    Said failed = say(e, text);
    libraryFailAfter(-1);
    if (failed.status == SYNTH_OUT_OF_MEMORY) {
      ++failures;
      EXPECT_TRUE(sameSamples(say(e, "HELLO THERE.").samples, fresh)) << allowed;
    }
    engineDestroy(e);
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
