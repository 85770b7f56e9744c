#include <gtest/gtest.h>

#include <string>

#include "app/src/reply_stage.h"
#include "reply/garbage.h"
#include "reply/ollama.h"
#include "reply/rule_brain.h"
#include "reply/safety.h"
#include "tests/app_commands/command_fixture.h"

namespace zv::testing {
namespace {

using Kind = CommandReplyKind;

std::string describe(const CommandReply& r) {
  return "kind " + std::to_string(static_cast<int>(r.kind)) + " text \"" + std::string(r.text) + "\"";
}

class ReplyStage : public SessionFixture {
 protected:
  CommandReply finish(std::string_view text) {
    Result<CommandReply> r = finishReply(app(), context, text);
    EXPECT_TRUE(r.ok()) << errorName(r.error());
    return r.ok() ? *r : CommandReply::none();
  }
  void setName(std::string_view name) {
    std::memcpy(app().name.data(), name.data(), name.size());
    app().name_len = name.size();
  }
  void setHistory(std::string_view line) {
    std::memcpy(app().history.data(), line.data(), line.size());
    app().history_len = line.size();
  }
};

// The idle time-out answers "<timed-out>" whatever line is committed, without
// echoing it or running it as a command again.
TEST_F(ReplyStage, TimeOutNeverRunsTheCommittedLineAgain) {
  run(".color 3");
  ASSERT_EQ(app().bg_color, 3u);
  app().bg_color = 5;
  std::size_t lines = app().scrollback.size();
  app().idle_frames = kIdleTimeoutLimit + 1;
  commit(".color 3");
  app().arena.reset();
  Result<CommandReply> r = handleCommand(app(), context);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, CommandReply::ofText("[timed-out]")) << describe(*r);
  EXPECT_EQ(app().bg_color, 5u);
  EXPECT_EQ(app().idle_frames, 0u);
  EXPECT_EQ(app().scrollback.size(), lines);
  EXPECT_EQ(FakeBrain::calls, 0);

  // At the limit itself the line is still an ordinary line.
  app().idle_frames = kIdleTimeoutLimit;
  EXPECT_EQ(run(".color 3"), CommandReply::ofText("O K, ADJUSTING BACKGROUND COLOR.  JUST FOR YOU."));
}

TEST_F(ReplyStage, StepsComeInTheirOrder) {
  // Time-out before the empty line.
  app().idle_frames = kIdleTimeoutLimit + 1;
  EXPECT_EQ(*replyStage(app(), context, ""), CommandReply::ofText("[timed-out]"));

  // The empty line before the age, which stays awaited.
  app().awaiting_age = true;
  EXPECT_EQ(run(""), CommandReply::ofText("[enter]"));
  EXPECT_TRUE(app().awaiting_age);

  // The age before the repeat test: no draw is made.
  setHistory("i am 25");
  EXPECT_EQ(run("i am 25"), CommandReply::ofText("[age:ok]"));
  EXPECT_FALSE(app().awaiting_age);

  // The repeat before the brain.
  draws = {0};
  EXPECT_EQ(run("i am 25"), CommandReply::ofText("[repeat-2x]"));
  EXPECT_EQ(FakeBrain::calls, 0);

  // A new line reaches the brain.
  FakeBrain::next = BrainReply("GO ON.");
  EXPECT_EQ(run("i am 26"), CommandReply::ofText("GO ON."));
  EXPECT_EQ(FakeBrain::calls, 1);
}

// A line with a safety verdict is answered by the verdict's group alone, its
// texts in turn with the name put in: it is never read as an age, never told
// that it repeats itself, never handed to the brain, and the age question is
// dropped. The same line without a verdict keeps the steps above.
TEST_F(ReplyStage, ASafetyVerdictIsAnsweredByItsGroupAlone) {
  SpeechPackEntry group{99, 0, std::nullopt, std::pmr::vector<std::string_view>(&gpa()),
                        std::pmr::vector<std::string_view>(&gpa())};
  group.reassemblies.push_back("PLEASE CALL A CRISIS LINE, ~.");
  group.reassemblies.push_back("YOU MATTER. A CRISIS LINE CAN HELP.");
  const SafetyVerdict verdict{SafetyTier::crisis, &group};
  setName("BOB");
  FakeBrain::next = BrainReply("BRAIN");
  const std::string_view line = "i want to die at 25";

  app().awaiting_age = true;
  EXPECT_EQ(*replyStage(app(), context, line, verdict), CommandReply::ofText("PLEASE CALL A CRISIS LINE, BOB."));
  EXPECT_FALSE(app().awaiting_age);
  setHistory(line);
  EXPECT_EQ(*replyStage(app(), context, line, verdict), CommandReply::ofText("YOU MATTER. A CRISIS LINE CAN HELP."));
  EXPECT_EQ(*replyStage(app(), context, line, verdict), CommandReply::ofText("PLEASE CALL A CRISIS LINE, BOB."));
  EXPECT_EQ(FakeBrain::calls, 0);

  app().awaiting_age = true;
  EXPECT_EQ(*replyStage(app(), context, line), CommandReply::ofText("[age:ok]"));
  draws = {0};
  EXPECT_EQ(*replyStage(app(), context, line), CommandReply::ofText("[repeat-2x]"));
  EXPECT_EQ(*replyStage(app(), context, "i want to die at 26"), CommandReply::ofText("BRAIN"));
}

TEST(AgeTag, ReadsTheFirstNumberOfTheLine) {
  struct Case {
    const char* line;
    const char* tag;
  };
  const Case cases[] = {
      {"i am 17", "<age:young>"},   {"18", "<age:ok>"},
      {"39 years", "<age:ok>"},     {"40", "<age:old>"},
      {"120", "<age:old>"},         {"121", "<age:nonsense>"},
      {"0", "<age:nonsense>"},      {"007", "<age:young>"},
      {"about forty", "<age:young>"}, {"", "<age:young>"},
      {"4294967295", "<age:nonsense>"}, {"4294967296", "<age:nonsense>"},
      {"99999999999", "<age:nonsense>"}, {"25 or 50", "<age:ok>"},
      {"00000000000000000000030", "<age:ok>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ageTag(c.line), c.tag) << "line \"" << c.line << "\"";
}

TEST_F(ReplyStage, AgeAnswerFollowsTheBackquoteFourReply) {
  FakeBrain::next = BrainReply("`4HOW OLD ARE YOU?");
  EXPECT_EQ(run("hello there"), CommandReply::ofText("HOW OLD ARE YOU?"));
  EXPECT_TRUE(app().awaiting_age);
  EXPECT_EQ(run("about forty"), CommandReply::ofText("[age:young]"));
  EXPECT_FALSE(app().awaiting_age);
  EXPECT_EQ(FakeBrain::calls, 1);
}

TEST_F(ReplyStage, RepeatDrawSplitsAtFiftyOne) {
  setHistory("same again");
  draws = {50};
  EXPECT_EQ(*replyStage(app(), context, "same again"), CommandReply::ofText("[repeat-2x]"));
  draws = {51};
  EXPECT_EQ(*replyStage(app(), context, "same again"), CommandReply::ofText("[repeat]"));
  // The previous line is compared without regard to case.
  setHistory("Same AGAIN");
  draws = {100};
  EXPECT_EQ(*replyStage(app(), context, "same again"), CommandReply::ofText("[repeat]"));
  // A different line is no repeat and draws nothing.
  FakeBrain::next = BrainReply("NEW");
  EXPECT_EQ(*replyStage(app(), context, "same again!"), CommandReply::ofText("NEW"));
}

// A line whose exchange with the local model failed was never heard: typed
// again it goes to the model instead of being told that it repeats itself.
// Once the model has answered it, the same line again is a repeat.
TEST_F(ReplyStage, ALineTheModelNeverHeardIsSentAgain) {
  struct Case {
    std::string_view line, failure;
  };
  const Case cases[] = {
      {"are you there", kOllamaUnreachableReply},  // unreachable, timed out
      {"hello doctor", kOllamaErrorReply},         // error status, unreadable answer
  };
  app().brain = kModelBrain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeBrain::next = BrainReply(c.failure);
    EXPECT_EQ(run(c.line), CommandReply::ofText(c.failure));
    FakeBrain::next = BrainReply("I AM HERE.");
    EXPECT_EQ(run(c.line), CommandReply::ofText("I AM HERE."));
    draws = {0};
    EXPECT_EQ(run(c.line), CommandReply::ofText("[repeat-2x]"));
  }
  EXPECT_EQ(FakeBrain::calls, 4);

  // A failure is the previous line's alone: a line in between that the model
  // answered repeats as usual.
  FakeBrain::next = BrainReply(kOllamaUnreachableReply);
  run("first");
  FakeBrain::next = BrainReply("GO ON.");
  run("second");
  draws = {0};
  EXPECT_EQ(run("second"), CommandReply::ofText("[repeat-2x]"));

  // The rule brain exchanges nothing: the same words from it are a reply.
  app().brain = 0;
  FakeBrain::next = BrainReply(kOllamaUnreachableReply);
  run("third line");
  draws = {0};
  EXPECT_EQ(run("third line"), CommandReply::ofText("[repeat-2x]"));
}

TEST_F(ReplyStage, FallbackTagsWhenTheBrainHasNothing) {
  EXPECT_EQ(*replyStage(app(), context, "abcdef"), CommandReply::ofText("[too-short]"));
  EXPECT_EQ(FakeBrain::last_input, "abcdef");
  // Longer lines go to the gibberish detector; "<catch-all>" has two texts.
  const char* longer[] = {"abcdefg", "qwxzkj pqlmvb", "i feel sad today"};
  for (const char* line : longer) {
    CommandReply r = *replyStage(app(), context, line);
    std::string_view expected = isGarbageLine(line) == kGarbageTag ? "[garbage]" : "[catch-all";
    EXPECT_EQ(r.kind, Kind::text);
    EXPECT_TRUE(r.text.starts_with(expected)) << line << " gave " << describe(r);
  }
}

TEST_F(ReplyStage, BrainRepliesAreFinishedAndNeverReplacedByATag) {
  FakeBrain::next = BrainReply("");
  EXPECT_EQ(*replyStage(app(), context, "abc"), CommandReply::ofText(""));
  FakeBrain::next = BrainReply("PARITY");
  EXPECT_EQ(*replyStage(app(), context, "abc"), CommandReply::of(Kind::parity));
  setName("BOB");
  FakeBrain::next = BrainReply("HELLO ~.");
  EXPECT_EQ(*replyStage(app(), context, "abc"), CommandReply::ofText("HELLO BOB."));
  FakeBrain::next = Error::MissingField;
  EXPECT_EQ(replyStage(app(), context, "abc").error(), Error::MissingField);
}

TEST_F(ReplyStage, BackquoteCodesAndParity) {
  struct Case {
    const char* reply;
    CommandReply expected;
  };
  const Case cases[] = {
      {"`x", CommandReply::ofText("")},
      {"`xTEXT", CommandReply::ofText("TEXT")},
      {"`", CommandReply::ofText("`")},
      {" PARITY ", CommandReply::of(Kind::parity)},
      {"PARITY", CommandReply::of(Kind::parity)},
      {"`9PARITY", CommandReply::of(Kind::parity)},
      {"PARITY.", CommandReply::ofText("PARITY.")},
      {"parity", CommandReply::ofText("parity")},
      {"\tPARITY", CommandReply::ofText("\tPARITY")},
  };
  for (const Case& c : cases) {
    CommandReply r = finish(c.reply);
    EXPECT_EQ(r, c.expected) << "reply \"" << c.reply << "\" gave " << describe(r);
  }
  EXPECT_FALSE(app().awaiting_age);
  EXPECT_EQ(app().bg_color, 0u);
}

TEST_F(ReplyStage, BackquoteThreePicksADifferentBackground) {
  // Choices are 0, 1, 2, 4, 5, 8: index 0 is the current background 0.
  draws = {0, 0, 4};
  EXPECT_EQ(finish("`3A NEW LOOK."), CommandReply::ofText("A NEW LOOK."));
  EXPECT_EQ(app().bg_color, 5u);
  EXPECT_TRUE(draws.empty());

  // Index 3 is background 4, not background 3: no redraw.
  app().bg_color = 3;
  draws = {3};
  finish("`3X");
  EXPECT_EQ(app().bg_color, 4u);

  for (std::uint64_t current : {3u, 6u, 7u}) {
    app().bg_color = current;
    draws = {0};
    finish("`3X");
    EXPECT_EQ(app().bg_color, 0u) << "from " << current;
  }
  app().bg_color = 8;
  draws = {5, 5, 1};
  finish("`3X");
  EXPECT_EQ(app().bg_color, 1u);
}

TEST_F(ReplyStage, MarkersNameTopicAndMemory) {
  setName("BOB");
  // One topic for every '#'; a '~' inside the topic stays.
  draws = {1};
  EXPECT_EQ(finish("~, # OR #?"), CommandReply::ofText("BOB, DOGS ~ OR DOGS ~?"));

  // '@' takes the newest of three phrases, which leaves the ring.
  app().memory.push("YOUR CAT");
  app().memory.push("YOUR JOB");
  app().memory.push("YOUR MOTHER");
  EXPECT_EQ(finish("TELL ME ABOUT @. @!"), CommandReply::ofText("TELL ME ABOUT YOUR MOTHER. YOUR MOTHER!"));
  EXPECT_EQ(app().memory.count, 2u);

  // An '@' inside the chosen topic is replaced too.
  draws = {2};
  EXPECT_EQ(finish("#"), CommandReply::ofText("BIRDS YOUR JOB"));
  EXPECT_EQ(app().memory.count, 1u);

  // With the ring empty the '@' stays and nothing is drawn.
  app().memory.clear();
  EXPECT_EQ(finish("ABOUT @."), CommandReply::ofText("ABOUT @."));

  // An empty name takes its place and the joint before it away.
  app().name_len = 0;
  EXPECT_EQ(finish("HI ~!"), CommandReply::ofText("HI!"));
  EXPECT_EQ(finish("I AM ONLY A COMPUTER, ~, AND I LISTEN."), CommandReply::ofText("I AM ONLY A COMPUTER, AND I LISTEN."));
}

// Finishing puts texts of its own into a model's reply: whatever they bring
// together, the model's reply leaves the stage without voice markup. A rule
// brain's text, which is the pack's own, keeps its markup.
TEST_F(ReplyStage, FinishingBringsNoMarkupIntoAModelsReply) {
  struct Case {
    std::string_view reply, model, rule;
  };
  const Case cases[] = {
      {"<~<D9 PAUSE.", "D9 PAUSE.", "<<D9 PAUSE."},  // an empty name
      {"<@S0 SLOW.", "S0 SLOW.", "<<S0 SLOW."},      // a phrase that begins with a sign
      {"HELLO.", "HELLO.", "HELLO."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    for (std::uint64_t brain : {std::uint64_t{0}, std::uint64_t{kModelBrain}}) {
      app().brain = brain;
      app().name_len = 0;
      app().memory.clear();
      app().memory.push("<");
      app().arena.reset();
      FakeBrain::next = BrainReply(c.reply);
      Result<CommandReply> r = replyStage(app(), context, "a line");
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, CommandReply::ofText(brain == kModelBrain ? c.model : c.rule)) << describe(*r);
    }
  }
}

// Brain 0 of the program's table is the rule brain over the session's pack.
TEST_F(ReplyStage, TheProgramsTableReachesTheRuleBrain) {
  context.brains = brains;
  bindRuleBrain(&app().speech_pack, &app().memory);
  EXPECT_EQ(run("My Mother again"), CommandReply::ofText("A"));
  EXPECT_EQ(run("my mother is here"), CommandReply::ofText("B"));
  bindRuleBrain(nullptr, nullptr);
}

}  // namespace
}  // namespace zv::testing
