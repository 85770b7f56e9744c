// From a reply text to a sound ready to play: synthesis plus the voice
// effects at the default settings, for a typical 200-character reply.
#include <benchmark/benchmark.h>

#include <string>

#include "core/alloc.h"
#include "speech/voice_output.h"

namespace {

const std::string kReply =
    "I SEE. TELL ME MORE ABOUT WHY YOU FEEL THAT WAY ABOUT YOUR MOTHER. HOW LONG HAVE "
    "YOU FELT LIKE THIS, AND WHAT DO YOU THINK WOULD HELP YOU FEEL BETTER ABOUT IT ALL, "
    "IF ANYTHING AT ALL?";

void textToSamples(benchmark::State& state) {
  Engine* engine = engineCreate(SYNTH_MODE_PLAIN);
  for (auto _ : state) {
    int16_t* samples = nullptr;
    uint64_t count = 0;
    uint32_t rate = 0;
    engineSay(engine, kReply.data(), kReply.size(), &samples, &count, &rate);
    benchmark::DoNotOptimize(samples);
    engineFreeSamples(samples, count);
  }
  engineDestroy(engine);
}
BENCHMARK(textToSamples)->Unit(benchmark::kMillisecond);

// The effects alone, on the samples of the same reply.
void effectsAtDefaults(benchmark::State& state) {
  Engine* engine = engineCreate(SYNTH_MODE_PLAIN);
  int16_t* samples = nullptr;
  uint64_t count = 0;
  uint32_t rate = 0;
  engineSay(engine, kReply.data(), kReply.size(), &samples, &count, &rate);
  for (auto _ : state) {
    auto out = zv::applyVoiceEffects({samples, count}, rate, zv::kDefaultVoiceWord,
                                     std::pmr::new_delete_resource());
    benchmark::DoNotOptimize(out);
  }
  state.counters["seconds_of_speech"] = static_cast<double>(count) / rate;
  engineFreeSamples(samples, count);
  engineDestroy(engine);
}
BENCHMARK(effectsAtDefaults)->Unit(benchmark::kMillisecond);

// The whole road to a playable sound, device conversion included.
void replyToSound(benchmark::State& state) {
  zv::EngineCache cache;
  const zv::EngineApi& api = zv::synthEngineApi();
  (void)zv::bringEngineUpToDate(cache, api, zv::kDefaultVoiceWord);
  for (auto _ : state) {
    zv::SpokenSound r = zv::synthesizeSound(std::pmr::new_delete_resource(), api, cache.engine, kReply,
                                            zv::kDefaultVoiceWord);
    if (r.loaded) UnloadSound(r.sound);
  }
}
BENCHMARK(replyToSound)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zv::keepFreedMemoryInHeap();  // as the program does at start-up
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  InitAudioDevice();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
