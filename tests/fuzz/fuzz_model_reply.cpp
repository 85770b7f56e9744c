// libFuzzer target: a local model's reply on its whole way to the voice. The
// input's first byte picks how the reply is sent and what finishing puts into
// it; the rest is the reply. It goes into the server's JSON answer, which the
// brain reads and cleans; the reply stage finishes it (the user's name, a
// topic, a remembered phrase); the speech worker shows it and cuts it into
// pieces, and each piece becomes the text the synthesizer reads. That text
// must never hold "<<" or ">>", and what is shown no control byte but line
// breaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/app_state.h"
#include "core/alloc.h"
#include "app/src/reply_stage.h"
#include "app/src/speech_worker.h"
#include "reply/ollama.h"
#include "speech/spoken_text.h"

namespace {

// The server's answer for the current input, and the conversation the brain keeps.
std::string g_body;
zv::ChatHistory* g_history = nullptr;

zv::Result<zv::BrainReply> modelBrain(zv::Io*, std::string_view input, std::pmr::memory_resource* alloc) {
  ZV_TRY(g_history->start());
  ZV_TRY(g_history->append("user", input));
  return zv::answerFromBody(*g_history, "fuzz", g_body, alloc);
}

const zv::BrainFn kBrains[zv::kBrainCount] = {zv::reassemble, modelBrain};

// Texts of the speech pack that finishing may put beside the model's signs.
constexpr std::string_view kPackTexts[] = {"<", ">", "", "<<S0 SLOW >>"};

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool isControl(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b < 32 && c != '\n' && c != '\r') || b == 127;
}

// The answer's body: the reply written as a JSON string, or (raw) placed
// between the quotes as it is, so that the reader decodes its escapes.
std::string answerBody(std::string_view reply, bool raw) {
  std::pmr::string content;
  if (raw) {
    content = "\"";
    content += reply;
    content += "\"";
  } else {
    zv::writeJsonString(content, reply);
  }
  return R"({"model":"m","created_at":"t","message":{"role":"assistant","content":)" +
         std::string(content) + R"(},"done":true})";
}

void speakThroughTheWorker(zv::AppState& app, std::string_view text) {
  zv::WorkerSpeech speech;
  speech.speak = [](std::string_view piece) {
    std::pmr::string storage;
    zv::Result<std::string_view> input = zv::synthInput(piece, storage);
    if (!input) return zv::Status(input.error());
    if (input->find("<<") != std::string_view::npos || input->find(">>") != std::string_view::npos) {
      fail("voice markup reaches the synthesizer", *input);
    }
    return zv::Status();
  };
  speech.parity_playing = [] { return false; };
  speech.sleep_10ms = [] {};
  if (!app.to_worker.push(zv::QueueItem::ofText(text)).ok()) std::abort();
  if (!app.to_worker.push(zv::QueueItem::ofTag(zv::Tag::quit)).ok()) std::abort();
  zv::runSpeechWorker(app, speech);
  while (std::optional<zv::QueueItem> item = app.to_main.tryPop()) {
    if (item->kind != zv::ItemKind::text) continue;
    for (char c : item->view()) {
      if (isControl(c)) fail("a control byte is shown", item->view());
    }
    zv::freeItemText(*item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool raw = flags & 1;
  g_body = answerBody(reply, raw);
  // An answer the brain cannot read (a raw reply that is no JSON string, or
  // one that is not UTF-8) gets the fixed error reply: only the readable ones
  // are worth the way to the voice.
  {
    zv::Arena scratch{std::pmr::new_delete_resource()};
    if (!zv::parseChatResponse(g_body, &scratch).ok()) return 0;
  }

  auto app = std::make_unique<zv::AppState>();
  app->to_main.init(app->gpa);
  app->to_worker.init(app->gpa);
  zv::ChatHistory history;
  g_history = &history;
  app->brain = zv::kModelBrain;
  if (flags & 2) {
    constexpr std::string_view name = "ADA";
    std::copy(name.begin(), name.end(), app->name.begin());
    app->name_len = name.size();
  }
  app->speech_pack.topics.push_back(kPackTexts[(flags >> 2) & 3]);
  if (flags & 16) app->memory.push(kPackTexts[(flags >> 5) & 3]);

  zv::ReplyContext context;
  context.brains = kBrains;
  unsigned seed = 1;
  context.random = [&seed](int min, int max) {
    seed = seed * 1103515245u + 12345u;
    return min + static_cast<int>(seed % static_cast<unsigned>(max - min + 1));
  };
  zv::Result<zv::CommandReply> answer = zv::replyStage(*app, context, "hello");
  if (!answer.ok()) {
    if (answer.error() != zv::Error::OutOfMemory) std::abort();
  } else if (answer->kind == zv::CommandReplyKind::text) {
    speakThroughTheWorker(*app, answer->text);
  }
  g_history = nullptr;
  app->to_main.deinit();
  app->to_worker.deinit();
  return 0;
}
