// Targets: loading our pack under 5 ms; one rule-brain reply to a 400-byte
// line under 50 microseconds. Another pack can be measured for comparison:
//   build/bench/reply/bench_reply [--pack PACK.json] [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory_resource>
#include <string>

#include "core/alloc.h"
#include "reply/garbage.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
std::string kPackPath = ZV_SPEECH_PACK;

void BM_LoadSpeechPack(benchmark::State& state) {
  for (auto _ : state) {
    auto pack = loadSpeechPackFile(kPackPath.c_str(), &gpa());
    if (!pack.ok()) {
      state.SkipWithError(errorName(pack.error()));
      break;
    }
    auto index = buildKeywordIndex(*pack);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_LoadSpeechPack)->Unit(benchmark::kMillisecond);

// A 400-byte line built from `seed`, repeated and cut.
std::string line400(const std::string& seed) {
  std::string s;
  while (s.size() < 400) s += seed;
  s.resize(400);
  return s;
}

void runReassemble(benchmark::State& state, const std::string& line) {
  auto loaded = loadSpeechPackFile(kPackPath.c_str(), &gpa());
  if (!loaded.ok()) {
    state.SkipWithError(errorName(loaded.error()));
    return;
  }
  SpeechPack pack = std::move(*loaded);
  MemoryRing ring;
  Arena arena(&gpa());
  // The echo writes a log line per reply; keep the terminal out of the timing.
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  for (auto _ : state) {
    arena.reset();
    auto r = reassembleWith(pack, ring, line, &arena);
    benchmark::DoNotOptimize(r);
  }
  (void)quiet;
}

// The scan finds nothing: every keyword of every run is looked for.
void BM_ReassembleNoMatch(benchmark::State& state) {
  runReassemble(state, line400("the trains were late again this morning and "));
}
BENCHMARK(BM_ReassembleNoMatch)->Unit(benchmark::kMicrosecond);

// A match in a late run, echoing nearly 400 bytes with swaps.
void BM_ReassembleEcho(benchmark::State& state) {
  runReassemble(state, "i feel " + line400("that you and i were never meant to agree, ").substr(7));
}
BENCHMARK(BM_ReassembleEcho)->Unit(benchmark::kMicrosecond);

void BM_IsGarbageLine(benchmark::State& state) {
  std::string line = line400("asdfgh hello qwerty 10kg hahaha www.x.org ");
  for (auto _ : state) benchmark::DoNotOptimize(isGarbageLine(line));
}
BENCHMARK(BM_IsGarbageLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--pack") {
      zv::kPackPath = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
