// A session over our own speech pack, driven through the real command step
// and reply stage, for tests that type lines as a person does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "app/src/reply_stage.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"

namespace zv::test {

// Written by the build from the pack's source (tools/packgen).
inline const std::string kOurPack = ZV_SPEECH_PACK;

struct Answer {
  CommandReplyKind kind = CommandReplyKind::none;
  std::string text;
  std::string entry;      // first keyword of the entry whose reply cursor moved
  std::string template_;  // the text the reply was made from
  const SpeechPackEntry* answered_by = nullptr;
};

class PackSession : public testing::Test {
 protected:
  void SetUp() override {
    setenv("NO_COLOR", "1", 1);
    auto pack = loadSpeechPackFile(kOurPack.c_str(), &gpa());
    ASSERT_TRUE(pack.ok()) << errorName(pack.error());
    app = std::make_unique<AppState>();
    app->speech_pack = std::move(*pack);
    ASSERT_TRUE(validateSpeechPack(app->speech_pack).ok());
    auto index = buildKeywordIndex(app->speech_pack, &gpa());
    ASSERT_TRUE(index.ok());
    app->keyword_index = std::move(*index);
    bindRuleBrain(&app->speech_pack, &app->memory);
    std::memcpy(app->name.data(), "SAM", 3);
    app->name_len = 3;
    // Draws walk through every value in turn, so a new background is always found.
    context.random = [this](int min, int max) { return min + static_cast<int>(draws++ % (max - min + 1)); };
  }
  void TearDown() override {
    bindRuleBrain(nullptr, nullptr);
    freeKeywordIndex(app->keyword_index);
    freeSpeechPack(app->speech_pack);
  }

  // One line through the command step, with whatever the session holds from
  // the lines before (the previous line, a pending age question).
  Answer type(std::string_view typed) {
    std::vector<std::uint64_t> before;
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings})
      for (const auto& e : *list) before.push_back(e.roundRobin);
    std::memcpy(app->committed.data(), typed.data(), typed.size());
    app->committed_len = typed.size();
    app->arena.reset();
    testing::internal::CaptureStderr();
    Result<CommandReply> r = handleCommand(*app, context);
    testing::internal::GetCapturedStderr();
    Answer a;
    if (!r.ok()) {
      ADD_FAILURE() << typed << ": " << errorName(r.error());
      return a;
    }
    a.kind = r->kind;
    a.text = std::string(r->text);
    std::size_t i = 0;
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings}) {
      for (const auto& e : *list) {
        if (e.roundRobin != before[i] && a.entry.empty()) {
          a.entry = std::string(e.keywords.front());
          a.template_ = std::string(e.reassemblies[before[i]]);
          a.answered_by = &e;
        }
        ++i;
      }
    }
    return a;
  }

  // The same, as the first line of a session: nothing typed before, no
  // question pending.
  Answer typeFresh(std::string_view typed) {
    app->history_len = 0;
    app->awaiting_age = false;
    app->safety_context = {};
    return type(typed);
  }

  const SpeechPackEntry* mapping(std::string_view first_keyword) const {
    for (const auto& e : app->speech_pack.mappings)
      if (!e.keywords.empty() && e.keywords.front() == first_keyword) return &e;
    return nullptr;
  }

  std::unique_ptr<AppState> app;
  ReplyContext context;
  std::uint64_t draws = 0;
};

}  // namespace zv::test
