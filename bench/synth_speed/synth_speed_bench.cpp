// engineSay on texts of the sizes the program speaks: a typical reply of
// about 200 characters, and a paragraph.
#include <benchmark/benchmark.h>
#include <synth.h>

#include <string>

namespace {

const std::string kReply =
    "I see. Tell me more about why you feel that way, Alice. Do you often think "
    "about your mother when you are sad? Many people feel the same, and talking "
    "about it can help. What happened next?";

void sayText(benchmark::State& state, const std::string& text) {
  Engine* engine = engineCreate(0);
  std::uint64_t samples_total = 0;
  for (auto _ : state) {
    std::int16_t* samples = nullptr;
    std::uint64_t count = 0;
    if (engineSay(engine, text.data(), text.size(), &samples, &count, nullptr) != 0) {
      state.SkipWithError("engineSay failed");
      break;
    }
    engineFreeSamples(samples, count);
    samples_total += count;
  }
  engineDestroy(engine);
  // Seconds of speech made per second of wall time.
  state.counters["speech_x_realtime"] =
      benchmark::Counter(static_cast<double>(samples_total) / SYNTH_SAMPLE_RATE, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Reply200(benchmark::State& state) { sayText(state, kReply); }
BENCHMARK(BM_Reply200)->Unit(benchmark::kMillisecond);

void BM_Paragraph(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += kReply + " ";
  sayText(state, text);
}
BENCHMARK(BM_Paragraph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
