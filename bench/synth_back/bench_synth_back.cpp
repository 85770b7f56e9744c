// Samples the back end produces per second of CPU time for long pieces:
// with the built-in voice when the build has it, and with a made-up voice of
// the same shape (every pair present, lists of several ~100-sample periods).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "synth/codec/wave_code.h"
#include "synth/src/backend.h"

namespace {

// Phoneme text as the front end writes it: words with intonation digits,
// pauses between words, one piece per clause.
const char* const kPieces[] = {
    "DHAX4 kwIH3k brAW3n fAA2ks jAH3mpt OW4vER DHAX lEY3zIY dAO1g.",
    "AY3 AEm dAA4ktER zAO3rvAETH, AY4 AEm hIY3r tUW hEH2lp yUW.",
    "TEH4l mIY mAO3r AXbAW2t yOWr fAE3mIXlIY, AEnd hAW4 DHEY3 mEY1k yUW fIY2l.",
    "S3 V6 wAH3t IHz yOW4r nEY1m? T plIY3z tAY3p IHt nAW1. B D2",
    "IHt sIY4mz DHAE3t yUW AAr nAA3t shUH2r. wAY3 dUW yUW sEY4 DHAE1t?",
};

// Adapts malloc and free to the synthesizer's allocator interface; the context pointer is unused,
// and release ignores the block size.
void* mallocAllocate(void*, std::size_t size) { return std::malloc(size); }
void mallocRelease(void*, void* block, std::size_t) { std::free(block); }
const SynthAllocator kMalloc{mallocAllocate, mallocRelease, nullptr};

// A voice of realistic size: periods shared from a pool, a steady list per
// phoneme and a transition list per (left group, phoneme).
struct SyntheticVoice {
  // Both tables start as kNoSegment everywhere; the constructor fills only slots a*48+b with a and
  // b below 44, so every other slot stays empty.
  std::vector<std::uint16_t> transition = std::vector<std::uint16_t>(kSegmentTableSize, kNoSegment);
  std::vector<std::uint16_t> steady = std::vector<std::uint16_t>(kSegmentTableSize, kNoSegment);
  std::vector<std::uint8_t> descriptors, waveform;
  // Row r scales each byte's distance from 128 by (r+1)/6 and clamps it to 0..255; for example,
  // r=0 and i=255 give 128+127/6 = 149.
  std::uint8_t volume[kVolumeRows][256];
  std::vector<std::size_t> pool_offsets;
  VoiceTables tables{};

  SyntheticVoice() {
    // Builds a pool of 300 periods of 100 samples each, biased to 128 to fit a byte. The p%7 term
    // varies the second sine from 3 to 9 cycles, so neighbouring periods differ.
    for (int p = 0; p < 300; ++p) {
      std::vector<std::uint8_t> s;
      for (int i = 0; i < 100; ++i) {
        double t = i / 100.0;
        double v = 40 * std::sin(2 * M_PI * t) * std::exp(-3 * t) + 20 * std::sin(2 * M_PI * (3 + p % 7) * t) * (1 - t);
        s.push_back(static_cast<std::uint8_t>(128 + std::lround(v)));
      }
      pool_offsets.push_back(encodePeriod(s.data(), s.size(), waveform));
    }
    std::vector<std::uint16_t> steady_lists, transition_lists;
    // Steady lists take 6 pool periods starting at b*5, and transition lists take 3 starting at
    // g*31+b, so lists overlap and reuse the pool.
    for (int b = 0; b < 44; ++b) steady_lists.push_back(addList(b * 5, 6));
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 44; ++b) transition_lists.push_back(addList(g * 31 + b, 3));
    for (int a = 0; a < 44; ++a)
      for (int b = 0; b < 44; ++b) {
        // The left phoneme a picks its group as a%8; a=10 and b=3 select transition list 2*44+3 =
        // 91.
        transition[a * 48 + b] = transition_lists[(a % 8) * 44 + b];
        steady[a * 48 + b] = steady_lists[b];
      }
    for (int r = 0; r < kVolumeRows; ++r)
      for (int i = 0; i < 256; ++i)
        volume[r][i] = static_cast<std::uint8_t>(std::clamp(128 + (i - 128) * (r + 1) / 6, 0, 255));
    // Holds raw pointers into the vectors, so it is built only after they stop growing, and the
    // voice must outlive its use.
    tables = VoiceTables{transition.data(), steady.data(), descriptors.data(), descriptors.size(),
                         waveform.data(), waveform.size(), volume};
  }

  std::uint16_t addList(int first, int count) {
    // Offsets are 16-bit. All lists take 44*38 + 352*20 = 8712 bytes, which fits.
    auto offset = static_cast<std::uint16_t>(descriptors.size());
    for (int k = 0; k < count; ++k) {
      std::size_t w = pool_offsets[static_cast<std::size_t>(first + k) % pool_offsets.size()];
      // The period's waveform offset is split into bytes in the order bits 16-23, zero, bits 0-7,
      // bits 8-15; the last two bytes are the same in every record.
      std::uint8_t rec[6] = {static_cast<std::uint8_t>(w >> 16), 0, static_cast<std::uint8_t>(w),
                             static_cast<std::uint8_t>(w >> 8), 0x84, 100};
      descriptors.insert(descriptors.end(), rec, rec + 6);
    }
    descriptors.push_back(0);
    descriptors.push_back(kDescriptorEnd);
    return offset;
  }
};

// Each timed iteration synthesizes all five pieces into one sample list, and the counters are
// derived from the total sample count.
void runPieces(benchmark::State& state, const VoiceTables* voice) {
  auto machine = std::make_unique<BackEndMachine>();
  backEndInit(machine.get(), voice, nullptr, 0);
  SampleList samples;
  SayContext context{machine.get(), &kMalloc, &samples};
  for (const char* piece : kPieces)
    if (!isPlayablePhonemeText(piece, static_cast<int>(std::strlen(piece))))
      state.SkipWithError(piece);
  std::size_t produced = 0;
  for (auto _ : state) {
    // Resetting the size reuses the list's buffer, while produced keeps the total across
    // iterations.
    samples.size = 0;
    for (const char* piece : kPieces) {
      SynthError err = synthesizeWithRetry(&context, piece, static_cast<int>(std::strlen(piece)), 0, 5, 5, 5);
      if (err != SynthError::ok) state.SkipWithError(synthErrorName(err));
    }
    produced += samples.size;
    benchmark::DoNotOptimize(samples.data);
  }
  // kIsRate divides the total by the elapsed time, giving samples per second.
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
  state.counters["speech_s_per_s"] = benchmark::Counter(static_cast<double>(produced) / 8474.0, benchmark::Counter::kIsRate);
  sampleListFree(&samples, &kMalloc);
}

void BM_SyntheticVoice(benchmark::State& state) {
  // Static, so the voice is built once on first use, before runPieces starts timing.
  static SyntheticVoice voice;
  runPieces(state, &voice.tables);
}
BENCHMARK(BM_SyntheticVoice)->Unit(benchmark::kMicrosecond);

#ifdef ZV_HAVE_BUILTIN_VOICE
void BM_BuiltinVoice(benchmark::State& state) { runPieces(state, &builtinVoice()); }
BENCHMARK(BM_BuiltinVoice)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

// Supplies main, which runs all registered benchmarks.
BENCHMARK_MAIN();
