// A session state with a small speech pack of our own, scripted random draws
// and a brain whose answer each test chooses, for driving handleCommand and
// the reply stage without a window or a speech worker.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "app/src/reply_stage.h"
#include "reply/speech_pack.h"

namespace zv::testing {

// Every tag's text names the tag, so a reply shows which tag was taken.
inline constexpr std::string_view kFixturePack = R"({
  "topics": ["CATS", "DOGS ~", "BIRDS @"],
  "opposites": ["i", "you"],
  "actions": [
    {"rank": 0, "keywords": ["<timed-out>"], "reassemblies": ["[timed-out]"]},
    {"rank": 0, "keywords": ["<enter>"], "reassemblies": ["[enter]"]},
    {"rank": 0, "keywords": ["<age:young>"], "reassemblies": ["[age:young]"]},
    {"rank": 0, "keywords": ["<age:ok>"], "reassemblies": ["[age:ok]"]},
    {"rank": 0, "keywords": ["<age:old>"], "reassemblies": ["[age:old]"]},
    {"rank": 0, "keywords": ["<age:nonsense>"], "reassemblies": ["[age:nonsense]"]},
    {"rank": 0, "keywords": ["<repeat>"], "reassemblies": ["[repeat]"]},
    {"rank": 0, "keywords": ["<repeat-2x>"], "reassemblies": ["[repeat-2x]"]},
    {"rank": 0, "keywords": ["<too-short>"], "reassemblies": ["[too-short]"]},
    {"rank": 0, "keywords": ["<garbage>"], "reassemblies": ["[garbage]"]},
    {"rank": 0, "keywords": ["<catch-all>"], "reassemblies": ["[catch-all]", "[catch-all 2]"]},
    {"rank": 0, "keywords": ["<intro:accept>"], "reassemblies": ["HELLO ~"]}
  ],
  "mappings": [
    {"rank": 1, "keywords": ["mother"], "reassemblies": ["A", "B", "C"]}
  ]
})";

// The brain the tests talk to: brain 0 and brain 1 both answer with
// `FakeBrain::next`, and record the line they were given.
struct FakeBrain {
  static inline Result<BrainReply> next = BrainReply();
  static inline std::string last_input;
  static inline int calls = 0;
  static Result<BrainReply> answer(Io*, std::string_view input, std::pmr::memory_resource*) {
    last_input = std::string(input);
    ++calls;
    return next;
  }
};
inline const BrainFn kFakeBrains[kBrainCount] = {FakeBrain::answer, FakeBrain::answer};

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    freshSession();
    FakeBrain::next = BrainReply();
    FakeBrain::last_input.clear();
    FakeBrain::calls = 0;
    context.random = [this](int min, int max) {
      EXPECT_FALSE(draws.empty()) << "unexpected random draw in [" << min << ", " << max << "]";
      if (draws.empty()) return min;
      int v = draws.front();
      draws.pop_front();
      EXPECT_GE(v, min);
      EXPECT_LE(v, max);
      return v;
    };
    context.brains = kFakeBrains;
  }

  // Starts over with a new session state and the fixture pack.
  void freshSession() {
    state_ = std::make_unique<AppState>();
    Result<SpeechPack> pack = parseSpeechPack(kFixturePack, &gpa());
    ASSERT_TRUE(pack.ok()) << errorName(pack.error());
    app().speech_pack = std::move(*pack);
    Result<KeywordIndex> index = buildKeywordIndex(app().speech_pack, &gpa());
    ASSERT_TRUE(index.ok());
    app().keyword_index = std::move(*index);
  }

  AppState& app() { return *state_; }

  void commit(std::string_view line) {
    std::memcpy(app().committed.data(), line.data(), line.size());
    app().committed_len = line.size();
  }

  // Commits a line and runs it as the command step does.
  Result<CommandReply> tryRun(std::string_view line) {
    commit(line);
    app().arena.reset();
    return handleCommand(app(), context);
  }

  CommandReply run(std::string_view line) {
    Result<CommandReply> r = tryRun(line);
    EXPECT_TRUE(r.ok()) << "line \"" << line << "\": " << errorName(r.error());
    return r.ok() ? *r : CommandReply::of(CommandReplyKind::none);
  }

  std::string lastConsoleLine() {
    if (app().scrollback.empty()) return "<no line>";
    return std::string(app().scrollback[app().scrollback.size() - 1].view());
  }

  std::unique_ptr<AppState> state_;
  ReplyContext context;
  std::deque<int> draws;
};

}  // namespace zv::testing
