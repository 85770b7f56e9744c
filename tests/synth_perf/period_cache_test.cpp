// The decoded-period cache must give exactly what decoding the bit stream
// gives, for every period the built-in voice can play, and nothing for
// voices and positions it does not know.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "synth/codec/wave_code.h"
#include "synth/src/period_cache.h"
#include "synth/src/voice_tables.h"

namespace {

// Every descriptor position a segment list of `voice` reaches, walked the way
// the back end walks a list.
std::vector<std::size_t> reachedDescriptors(const VoiceTables& voice) {
  std::vector<bool> seen(voice.segment_descriptors_size, false);
  std::vector<std::size_t> out;
  for (const std::uint16_t* table : {voice.transition_segments, voice.steady_segments}) {
    for (int i = 0; i < kSegmentTableSize; ++i) {
      if (table[i] == kNoSegment) continue;
      for (std::size_t at = table[i]; at + kDescriptorSize <= voice.segment_descriptors_size &&
                                      voice.segment_descriptors[at + 1] == 0;
           at += kDescriptorSize) {
        if (!seen[at]) out.push_back(at);
        seen[at] = true;
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> decodedDirectly(const VoiceTables& voice, std::size_t at) {
  const std::uint8_t* rec = voice.segment_descriptors + at;
  std::uint32_t wave = (std::uint32_t{rec[0]} << 16) | (std::uint32_t{rec[3]} << 8) | rec[2];
  std::vector<std::uint8_t> out(rec[5]);
  decodePeriod(voice.waveform_data, voice.waveform_data_size, wave, out.size(), out.data());
  return out;
}

// First in the file, so that in a shared process the periods are still
// undecoded and the threads race to decode them.
TEST(PeriodCache, ThreadsFetchingTogetherSeeTheSameSamples) {
  const VoiceTables& voice = builtinVoice();
  std::vector<std::size_t> reached = reachedDescriptors(voice);
  std::vector<std::vector<std::uint8_t>> seen[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < reached.size(); ++i) {
        // Each thread walks the periods in its own order.
        std::size_t at = reached[(i * (2 * t + 1)) % reached.size()];
        const std::uint8_t* p = cachedPeriod(&voice, at);
        std::size_t n = voice.segment_descriptors[at + 5];
        seen[t].emplace_back(p, p + (p != nullptr ? n : 0));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (std::size_t i = 0; i < reached.size(); ++i) {
      std::size_t at = reached[(i * (2 * t + 1)) % reached.size()];
      ASSERT_EQ(seen[t][i], decodedDirectly(voice, at)) << "thread " << t << " descriptor " << at;
    }
  }
}

TEST(PeriodCache, EveryPeriodOfTheBuiltInVoiceMatchesDirectDecoding) {
  const VoiceTables& voice = builtinVoice();
  std::vector<std::size_t> reached = reachedDescriptors(voice);
  ASSERT_FALSE(reached.empty());
  // Twice: the first fetch decodes, the second must hand back the same bytes.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t at : reached) {
      const std::uint8_t* cached = cachedPeriod(&voice, at);
      ASSERT_NE(cached, nullptr) << "descriptor " << at;
      std::vector<std::uint8_t> direct = decodedDirectly(voice, at);
      ASSERT_EQ(std::vector<std::uint8_t>(cached, cached + direct.size()), direct)
          << "descriptor " << at << " pass " << pass;
    }
  }
}

TEST(PeriodCache, OtherVoicesAndUnreachedPositionsAreNotCached) {
  const VoiceTables& voice = builtinVoice();
  // A test voice may sit anywhere and hold anything: same tables, other record.
  VoiceTables copy = voice;
  std::vector<std::size_t> reached = reachedDescriptors(voice);
  ASSERT_FALSE(reached.empty());
  EXPECT_EQ(cachedPeriod(&copy, reached.front()), nullptr);

  std::vector<bool> is_reached(voice.segment_descriptors_size, false);
  for (std::size_t at : reached) is_reached[at] = true;
  for (std::size_t at = 0; at < voice.segment_descriptors_size; ++at) {
    if (!is_reached[at]) {
      EXPECT_EQ(cachedPeriod(&voice, at), nullptr) << at;
    }
  }
  EXPECT_EQ(cachedPeriod(&voice, voice.segment_descriptors_size), nullptr);
  EXPECT_EQ(cachedPeriod(&voice, voice.segment_descriptors_size + 1000), nullptr);
}

}  // namespace
