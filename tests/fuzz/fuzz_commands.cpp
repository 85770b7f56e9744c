// libFuzzer target: the input is split at newlines into committed lines that
// run one after another through handleCommand on one session, with the rule
// brain answering (never the network). Every command must keep the session's
// invariants: lengths within their buffers, colour and brain indices in range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "reply/rule_brain.h"

namespace {

// Gives the rule brain a small pack to answer from: fixed replies for angle-bracket tags and two
// keyword mappings, one with a memory phrase.
constexpr std::string_view kPack = R"({
  "topics": ["MUSIC", "WORK ~"],
  "opposites": ["i", "you", "my", "your"],
  "actions": [
    {"rank": 0, "keywords": ["<timed-out>"], "reassemblies": ["STILL THERE?"]},
    {"rank": 0, "keywords": ["<enter>"], "reassemblies": ["SAY SOMETHING."]},
    {"rank": 0, "keywords": ["<age:young>"], "reassemblies": ["YOUNG."]},
    {"rank": 0, "keywords": ["<age:ok>"], "reassemblies": ["OK AGE."]},
    {"rank": 0, "keywords": ["<age:old>"], "reassemblies": ["OLD."]},
    {"rank": 0, "keywords": ["<age:nonsense>"], "reassemblies": ["NONSENSE."]},
    {"rank": 0, "keywords": ["<repeat>"], "reassemblies": ["AGAIN?"]},
    {"rank": 0, "keywords": ["<repeat-2x>"], "reassemblies": ["AGAIN AND AGAIN? @"]},
    {"rank": 0, "keywords": ["<too-short>"], "reassemblies": ["MORE, ~."]},
    {"rank": 0, "keywords": ["<garbage>"], "reassemblies": ["`3WHAT?"]},
    {"rank": 0, "keywords": ["<catch-all>"], "reassemblies": ["`4HOW OLD ARE YOU?", "TELL ME ABOUT #."]},
    {"rank": 0, "keywords": ["<intro:accept>"], "reassemblies": ["HELLO ~"]}
  ],
  "mappings": [
    {"rank": 2, "memory": "YOUR MOTHER", "keywords": ["mother"], "reassemblies": ["WHY * ?", "PARITY"]},
    {"rank": 1, "keywords": ["i feel"], "reassemblies": ["YOU FEEL * ?"]}
  ]
})";

// Both brain slots use the rule brain, so a command that switches brains still never reaches the
// network.
const zv::BrainFn kOfflineBrains[zv::kBrainCount] = {zv::reassemble, zv::reassemble};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto app = std::make_unique<zv::AppState>();
  zv::Result<zv::SpeechPack> pack = zv::parseSpeechPack(kPack, &zv::gpa());
  if (!pack.ok()) std::abort();
  app->speech_pack = std::move(*pack);
  zv::Result<zv::KeywordIndex> index = zv::buildKeywordIndex(app->speech_pack, &zv::gpa());
  app->keyword_index = std::move(*index);
  // The rule brain reads the pack and memory through pointers bound here. They are unbound at the
  // end, before app is destroyed.
  zv::bindRuleBrain(&app->speech_pack, &app->memory);
  unsigned seed = 1;
  zv::ReplyContext context;
  context.brains = kOfflineBrains;
  // A linear congruential generator seeded at 1 makes the picks repeat for the same input. max -
  // min + 1 is the size of the range, so the result lies in [min, max].
  context.random = [&seed](int min, int max) {
    seed = seed * 1103515245u + 12345u;
    return min + static_cast<int>(seed % static_cast<unsigned>(max - min + 1));
  };

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    // Cutting at kLineMax keeps the copy into committed within its buffer. A last line with no
    // newline takes the rest of the input.
    std::string_view line = input.substr(0, std::min({end, input.size(), zv::kLineMax}));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    std::memcpy(app->committed.data(), line.data(), line.size());
    app->committed_len = line.size();
    // The arena holds only one command's reply, so it is emptied before each command.
    app->arena.reset();
    zv::Result<zv::CommandReply> reply = zv::handleCommand(*app, context);
    if (!reply.ok()) std::abort();
    // A setting out of its range, or any voice_settings bit from 28 up, means a command broke the
    // session.
    if (app->history_len > zv::kLineMax || app->bg_color > 8 || app->font_color > 9 ||
        app->brain >= zv::kBrainCount || (app->voice_settings.load() >> 28) != 0) {
      std::abort();
    }
  }
  zv::bindRuleBrain(nullptr, nullptr);
  return 0;
}
