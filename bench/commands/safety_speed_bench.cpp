// The price of reading danger by meaning, side by side in one run: the whole
// command step on typed lines, and loading the pack with all it builds, with
// the hand-kept pack of 923 keywords (tests/fixtures/speech_pack_923.json)
// and with ours (its safety tables included). CPU time, the median of rounds
// that take the two packs in turn.
//   build-bench/bench/commands/safety_bench
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "reply/rule_brain.h"

namespace {

const char* const kOldPack = ZV_SOURCE_DIR "/tests/fixtures/speech_pack_923.json";
const char* const kOurPack = ZV_SPEECH_PACK;
constexpr int kRounds = 7;

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Every typed line of the safety line sets: risk lines and ordinary ones.
std::vector<std::string> typedLines() {
  std::vector<std::string> lines;
  for (const auto& f : std::filesystem::directory_iterator(ZV_SOURCE_DIR "/tests/reply_brain/safety_lines")) {
    std::ifstream in(f.path());
    for (std::string row; std::getline(in, row);) {
      std::size_t tab = row.find('\t');
      if (tab != std::string::npos) lines.push_back(row.substr(tab + 1, 400));
    }
  }
  return lines;
}

// What start-up does with a pack: read it (building its safety tables),
// check it, index it.
std::unique_ptr<zv::AppState> session(const char* path) {
  auto app = std::make_unique<zv::AppState>();
  zv::Result<zv::SpeechPack> pack = zv::loadSpeechPackFile(path, &zv::gpa());
  if (!pack.ok() || !zv::validateSpeechPack(*pack).ok()) return nullptr;
  app->speech_pack = std::move(*pack);
  zv::Result<zv::KeywordIndex> index = zv::buildKeywordIndex(app->speech_pack, &zv::gpa());
  if (!index.ok()) return nullptr;
  app->keyword_index = std::move(*index);
  return app;
}

// Seconds per load.
double timeLoad(const char* path) {
  constexpr int kLoads = 20;
  double start = cpuSeconds();
  for (int i = 0; i < kLoads; ++i) {
    if (!session(path)) return -1;
  }
  return (cpuSeconds() - start) / kLoads;
}

// Seconds per line through the command step, every line as the first of a
// session (never a repeat, no question pending).
double timeStep(zv::AppState& app, const std::vector<std::string>& lines) {
  zv::bindRuleBrain(&app.speech_pack, &app.memory);
  zv::ReplyContext context;
  // Draws walk through every value in turn, so a new background is always found.
  context.random = [draws = 0](int min, int max) mutable { return min + draws++ % (max - min + 1); };
  double start = cpuSeconds();
  for (const std::string& line : lines) {
    std::memcpy(app.committed.data(), line.data(), line.size());
    app.committed_len = line.size();
    app.history_len = 0;
    app.awaiting_age = false;
    app.arena.reset();
    zv::Result<zv::CommandReply> reply = zv::handleCommand(app, context);
    if (!reply.ok()) return -1;
    app.scrollback.clear();
  }
  double seconds = (cpuSeconds() - start) / static_cast<double>(lines.size());
  zv::bindRuleBrain(nullptr, nullptr);
  return seconds;
}

}  // namespace

int main() {
  zv::keepFreedMemoryInHeap();  // as the program does at start-up
  std::vector<std::string> lines = typedLines();
  auto old_app = session(kOldPack);
  auto our_app = session(kOurPack);
  if (lines.empty() || !old_app || !our_app) {
    std::fprintf(stderr, "safety_bench: the packs or the line sets could not be read\n");
    return 1;
  }
  std::fprintf(stderr, "safety_bench: %zu lines\n", lines.size());
  std::vector<double> step_old, step_new, load_old, load_new;
  // Log lines of the echo go to standard error; the figures to standard output.
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  for (int r = 0; r < kRounds; ++r) {
    step_old.push_back(timeStep(*old_app, lines));
    step_new.push_back(timeStep(*our_app, lines));
    load_old.push_back(timeLoad(kOldPack));
    load_new.push_back(timeLoad(kOurPack));
  }
  (void)quiet;
  double so = median(step_old), sn = median(step_new), lo = median(load_old), ln = median(load_new);
  if (so <= 0 || sn <= 0 || lo <= 0 || ln <= 0) return 1;
  std::printf("command step per line: old pack %.2f us, ours %.2f us, ratio %.2f\n", so * 1e6, sn * 1e6, sn / so);
  std::printf("pack load: old pack %.3f ms, ours %.3f ms, ratio %.2f\n", lo * 1e3, ln * 1e3, ln / lo);
  return 0;
}
