// A local model's reply as the doctor says it: a fake model server answers,
// and the reply goes the way every spoken text goes (folded to what a reader
// says, then the speech library), measured by the length of its sound.
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "reply/ollama.h"
#include "speech/spoken_text.h"
#include "synth.h"
#include "tests/ollama/test_http_server.h"

namespace zv::testing {
namespace {

std::string chatAnswer(const std::string& content) {
  return R"({"model":"m","created_at":"t","message":{"role":"assistant","content":")" + content +
         R"("},"done":true})";
}

// One engine, as the speech worker keeps one for the whole run.
class Voice {
 public:
  Voice() : engine_(engineCreate(SYNTH_MODE_PLAIN)) {}
  ~Voice() { engineDestroy(engine_); }
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Samples of `text` as the worker speaks it.
  std::uint64_t say(std::string_view text) {
    auto spoken = foldForSpeech(text, std::pmr::new_delete_resource());
    EXPECT_TRUE(spoken.ok());
    int16_t* samples = nullptr;
    std::uint64_t count = 0;
    EXPECT_EQ(engineSay(engine_, spoken->data(), spoken->size(), &samples, &count, nullptr), 0);
    engineFreeSamples(samples, count);
    return count;
  }

 private:
  Engine* engine_;
};

class ModelSpeech : public ::testing::Test {
 protected:
  std::string ask(const std::string& content) {
    TestHttpServer server([content](const std::string&) { return httpResponse(200, chatAnswer(content)); });
    options.endpoint = server.url();
    arena.reset();
    Result<BrainReply> r = ollamaReplyWith(history, options, "hello", &arena);
    EXPECT_TRUE(r.ok() && r->has_value());
    return r.ok() && r->has_value() ? std::string(**r) : std::string();
  }

  ChatHistory history;
  OllamaOptions options;
  Arena arena{std::pmr::new_delete_resource()};
};

// Curly quotes, a dash, an ellipsis and an emoji, as models write them (JSON
// escapes and raw UTF-8 alike): every sentence is heard, as long as the
// plain form of the same reply.
TEST_F(ModelSpeech, TypographicReplyIsHeardWhole) {
  const std::string reply = ask(
      "\\u201cI\\u2019m here to help you today,\\u201d he said \\u2014 calmly\\u2026 "
      "You seem tense. \xF0\x9F\x98\x8A Tell me more. Why now? I\xE2\x80\x99m listening.");
  const std::string plain =
      "\"I'm here to help you today,\" he said - calmly... "
      "You seem tense.   Tell me more. Why now? I'm listening.";
  Voice fresh;
  const std::uint64_t plain_samples = fresh.say(plain);
  ASSERT_GT(plain_samples, 8474u * 4) << "five sentences are seconds of speech";
  Voice voice;
  EXPECT_EQ(voice.say(reply), plain_samples);
}

// The model's "<<" and ">>" are not voice commands: they never reach the
// synthesizer, and nothing a reply opens changes what comes after it.
TEST_F(ModelSpeech, ModelMarkupNeitherSpeaksNorOutlivesTheReply) {
  const std::string next = "HOW ARE YOU FEELING TODAY?";
  Voice fresh;
  const std::uint64_t next_alone = fresh.say(next);
  ASSERT_GT(next_alone, 0u);
  struct Case {
    std::string content, shown;
  };
  const Case cases[] = {
      {"<<S0 slow speech never closed.", "S0 slow speech never closed."},
      {"<<D9 pause.", "D9 pause."},
      {"<<T1 <<V9 <<P9 loud >> and then >> >> more >>>", "T1 V9 P9 loud  and then   more >"},
      {"<<~AAbAA> raw", "~AAbAA> raw"},
      // What stripping one pair, or the fold, removes brings no other pair together.
      {"<>><D9 pause.", "D9 pause."},
      {"<\\u200b<D9 pause.", "D9 pause."},
      {"<\\u00ad<D9 pause.", "D9 pause."},
      {"<\\u0301<D9 pause.", "D9 pause."},
      {"<\\u0000<S0 slow speech never closed.", "S0 slow speech never closed."},
      {"x <<< y and a < b or c >= d", "x < y and a < b or c >= d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string reply = ask(c.content);
    EXPECT_EQ(reply, c.shown);
    if (c.content.find('\\') == std::string::npos) {
      EXPECT_EQ(history.messages().back().content, c.content) << "the conversation keeps what was said";
    }
    Voice voice;
    voice.say(reply);
    EXPECT_EQ(voice.say(next), next_alone);
  }
}

// A NUL in the model's JSON is gone from the reply: what is shown (where a
// NUL would end the line) is all that is spoken, and all of it is.
TEST_F(ModelSpeech, ControlBytesAreNeitherShownNorSpoken) {
  const std::string reply = ask("Hello\\u0000 there,\\u0007 how are\\tyou?");
  EXPECT_EQ(reply, "Hello there, how are you?");
  Voice fresh;
  Voice voice;
  EXPECT_EQ(voice.say(reply), fresh.say("Hello there, how are you?"));
}

// The instrument sees carrying over: the user's own "say" keeps its inline
// commands, and a run it leaves open changes the next text, as before.
TEST_F(ModelSpeech, UsersOwnMarkupStillCarriesOver) {
  const std::string next = "HOW ARE YOU FEELING TODAY?";
  Voice fresh;
  const std::uint64_t next_alone = fresh.say(next);
  Voice voice;
  voice.say("<<S0 SLOW SPEECH NEVER CLOSED.");
  EXPECT_GT(voice.say(next), next_alone * 5 / 4);
}

}  // namespace
}  // namespace zv::testing
