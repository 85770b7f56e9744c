// Reply latency of handleCommand on the main thread. Every frame that runs a
// command waits for it, so it should stay far below one frame (33 ms).
//   cmake -B build-bench -DZV_BUILD_BENCH=ON && cmake --build build-bench --target commands_bench
//   build-bench/bench/commands/commands_bench [--pack PACK.json]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "reply/rule_brain.h"

namespace {

// Defaults to the build's pack path; main replaces it with --pack before any benchmark runs.
const char* pack_path = ZV_SPEECH_PACK;

// Returns null when the pack cannot be loaded or indexed, and runLine turns that into a skipped
// benchmark.
std::unique_ptr<zv::AppState> session() {
  auto app = std::make_unique<zv::AppState>();
  zv::Result<zv::SpeechPack> pack = zv::loadSpeechPackFile(pack_path, &zv::gpa());
  if (!pack.ok()) return nullptr;
  app->speech_pack = std::move(*pack);
  zv::Result<zv::KeywordIndex> index = zv::buildKeywordIndex(app->speech_pack, &zv::gpa());
  if (!index.ok()) return nullptr;
  app->keyword_index = std::move(*index);
  // Binds the rule brain to this session's pack and memory. runLine unbinds it before the session
  // is freed.
  zv::bindRuleBrain(&app->speech_pack, &app->memory);
  return app;
}

void runLine(benchmark::State& state, const std::string& line) {
  std::unique_ptr<zv::AppState> app = session();
  if (!app) {
    state.SkipWithError("speech pack not found; pass --pack PATH");
    return;
  }
  zv::ReplyContext context;
  // Always returns the lower bound, so every iteration draws the same choices.
  context.random = [](int min, int) { return min; };
  for (auto _ : state) {
    // Each iteration rewrites the committed line and clears history, arena and scrollback, so
    // every pass starts from the same state.
    std::memcpy(app->committed.data(), line.data(), line.size());
    app->committed_len = line.size();
    app->history_len = 0;  // never a repeat
    app->arena.reset();
    zv::Result<zv::CommandReply> reply = zv::handleCommand(*app, context);
    benchmark::DoNotOptimize(reply);
    app->scrollback.clear();
  }
  zv::bindRuleBrain(nullptr, nullptr);
}

void BM_Calc(benchmark::State& s) { runLine(s, "calc ((1.5+2)*3)^2/7 - 0.25"); }
// ".sha1 " plus 390 letters makes a 396-byte line.
void BM_Digest(benchmark::State& s) { runLine(s, ".sha1 " + std::string(390, 'a')); }
void BM_VoiceCommand(benchmark::State& s) { runLine(s, ".pitch 7"); }
void BM_RuleBrain(benchmark::State& s) {
  // 69 characters. Adding 15-character " and my friends" 23 times gives 414, which is then cut to
  // 400.
  std::string line = "i feel that my mother never listens to me when i talk about my dreams";
  while (line.size() < 400) line += " and my friends";
  runLine(s, line.substr(0, 400));
}

BENCHMARK(BM_Calc);
BENCHMARK(BM_Digest);
BENCHMARK(BM_VoiceCommand);
BENCHMARK(BM_RuleBrain);

}  // namespace

int main(int argc, char** argv) {
  // The i+1 < argc bound ignores a "--pack" given as the last argument, since it has no path after
  // it.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--pack") == 0) pack_path = argv[i + 1];
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
