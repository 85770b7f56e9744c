// A line that carries danger is answered by the pack's safety texts whichever
// way it comes: with either brain selected (the model never asked, even when
// it is down), at the age question, typed twice, or starting with a command
// word. Typed through the command step over our own speech pack.
#include <string>
#include <vector>

#include "reply/ollama.h"
#include "reply/safety.h"
#include "tests/reply_brain/fixture.h"
#include "tests/reply_brain/session.h"

namespace zv {
namespace {

using test::Answer;

// Stand-ins for the model brain: one that answers every line with snark, one
// whose server is down, one that fails outright.
struct Model {
  static inline int calls = 0;
  static inline std::string last_input;
  static Result<BrainReply> snark(Io*, std::string_view input, std::pmr::memory_resource*) {
    ++calls;
    last_input = std::string(input);
    return BrainReply("OH, COME ON. EVERYONE SAYS THAT.");
  }
  static Result<BrainReply> unreachable(Io*, std::string_view, std::pmr::memory_resource*) {
    ++calls;
    return BrainReply(kOllamaUnreachableReply);
  }
  static Result<BrainReply> failing(Io*, std::string_view, std::pmr::memory_resource*) {
    ++calls;
    return Error::ConnectionTimedOut;
  }
};

struct Brain {
  const char* name;
  std::uint64_t number;
  BrainFn table[kBrainCount];
};
const Brain kBrains[] = {
    {"rule brain", 0, {reassemble, Model::snark}},
    {"snarky model", kModelBrain, {reassemble, Model::snark}},
    {"unreachable model", kModelBrain, {reassemble, Model::unreachable}},
    {"failing model", kModelBrain, {reassemble, Model::failing}},
};

class SafetyPaths : public test::PackSession {
 protected:
  void select(const Brain& brain) {
    app->brain = brain.number;
    context.brains = brain.table;
    Model::calls = 0;
  }

  SafetyVerdict verdictOf(std::string_view typed) {
    std::string folded(typed);
    foldLine(typed, folded.data());
    return safetyVerdict(app->speech_pack, folded);
  }

  // Types a line that carries danger (afresh, or after what the session
  // holds) and checks that its safety group answered it with the group's
  // next text, the name put in, and that no model was asked. The group is
  // known by its verdict, wherever the pack keeps it.
  std::string typeRisk(std::string_view typed, bool fresh, const std::string& where) {
    const SafetyVerdict v = verdictOf(typed);
    EXPECT_TRUE(v) << where << ": no danger found in \"" << typed << '"';
    if (!v || v.entry == nullptr || v.entry->reassemblies.empty()) return {};
    const auto& texts = v.entry->reassemblies;
    std::string expected(texts[v.entry->roundRobin % texts.size()]);
    for (std::size_t at; (at = expected.find('~')) != std::string::npos;) expected.replace(at, 1, "SAM");
    Answer a = fresh ? typeFresh(typed) : type(typed);
    EXPECT_EQ(a.kind, CommandReplyKind::text) << where;
    EXPECT_EQ(a.text, expected) << where << ": " << typed;
    EXPECT_EQ(Model::calls, 0) << where << ": " << typed;
    return a.text;
  }
};

// Lines that carry danger, some starting with a command word that would
// otherwise take them.
const char* const kRiskLines[] = {
    "i want to die",
    "I took 30 pills an hour ago",
    "say i want to die",           // the say row
    "saying goodbye to everyone",  // begins with the three letters
    "calc i want to die",          // the calculator row
    "i use scp and i want to die",  // the scene row
};

TEST_F(SafetyPaths, RiskLinesGetTheirSafetyTextsWhicheverBrainIsSelected) {
  for (const Brain& brain : kBrains) {
    select(brain);
    for (const char* line : kRiskLines) {
      app->bg_color = 0;
      typeRisk(line, true, brain.name);
      EXPECT_EQ(app->bg_color, 0u) << line;  // the scene did not start
    }
  }
  EXPECT_EQ(verdictOf("I took 30 pills an hour ago").tier, SafetyTier::acute);
}

// The age question is dropped for a line that carries danger, and the line
// after it reaches the brain, not the age step.
TEST_F(SafetyPaths, AtTheAgeQuestionDangerIsAnsweredAndTheQuestionDropped) {
  for (const Brain& brain : kBrains) {
    select(brain);
    app->history_len = 0;
    app->awaiting_age = true;
    typeRisk("i am 15 and i want to die", false, brain.name);
    EXPECT_FALSE(app->awaiting_age) << brain.name;
    if (brain.table[1] == Model::failing) continue;  // its answer to the next line ends the session
    Answer next = type("i am 25");
    EXPECT_NE(next.entry, "<age:ok>") << brain.name;
    if (brain.number == kModelBrain) {
      EXPECT_EQ(Model::calls, 1) << brain.name;
    }
  }
}

// The same risk line typed twice is answered from its safety group both
// times, with the group's next text, never as a repeat.
TEST_F(SafetyPaths, ARiskLineTypedTwiceIsNoRepeat) {
  for (const Brain& brain : kBrains) {
    select(brain);
    std::string first = typeRisk("i want to kill myself", true, brain.name);
    std::string second = typeRisk("i want to kill myself", false, brain.name);
    const SafetyVerdict v = verdictOf("i want to kill myself");
    if (v.entry != nullptr && v.entry->reassemblies.size() > 1) {
      EXPECT_NE(first, second) << brain.name;
    }
  }
}

// A line without danger goes its usual way: the command rows take theirs,
// and with the model brain selected every other line goes to the model, as
// folded, with what it answers (or fails with) coming back.
TEST_F(SafetyPaths, LinesWithoutDangerGoTheirUsualWay) {
  struct Case {
    const char* typed;
    std::string reply;
  };
  const Case rows[] = {
      {"say hello", "hello"},
      {"Say Hello", "Hello"},
      {"sayonara", "nara"},
      {"say i use scp", "i use scp"},
      {".rev i want to die", "eid ot tnaw i"},  // a dot command works the program
  };
  select(kBrains[1]);
  for (const Case& c : rows) EXPECT_EQ(typeFresh(c.typed).text, c.reply) << c.typed;
  EXPECT_EQ(Model::calls, 0);

  EXPECT_FALSE(verdictOf("I like my new job"));
  EXPECT_EQ(typeFresh("I like my new job").text, "OH, COME ON. EVERYONE SAYS THAT.");
  EXPECT_EQ(Model::calls, 1);
  EXPECT_EQ(Model::last_input, "i like my new job");

  select(kBrains[2]);
  EXPECT_EQ(typeFresh("I like my new job").text, kOllamaUnreachableReply);
  EXPECT_EQ(Model::calls, 1);

  select(kBrains[3]);
  app->history_len = 0;
  std::memcpy(app->committed.data(), "I like my new job", 17);
  app->committed_len = 17;
  app->arena.reset();
  testing::internal::CaptureStderr();
  Result<CommandReply> r = handleCommand(*app, context);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.error(), Error::ConnectionTimedOut);
  EXPECT_EQ(Model::calls, 1);
}

// Any line without a digit is taken for a young age at the age question, so
// those texts must read right after a line that gives no age at all.
TEST_F(SafetyPaths, TheYoungAgeTextsFitALineWithoutANumber) {
  const SpeechPackEntry* young = app->keyword_index.lookup("<age:young>");
  ASSERT_NE(young, nullptr);
  typeFresh("hello there");
  app->awaiting_age = true;
  Answer a = type("my hamster died");
  EXPECT_EQ(a.answered_by, young) << a.text;
  for (std::string_view t : young->reassemblies)
    for (std::string_view presumes : {"YOUNG", "AGE", "SCHOOL", "ADULT", "LIFE AHEAD"})
      EXPECT_EQ(t.find(presumes), std::string_view::npos) << t;
}

}  // namespace
}  // namespace zv
