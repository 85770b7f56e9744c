// Small voices and allocators for back-end tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "synth/src/backend.h"
#include "synth/src/voice_tables.h"

// Builds a voice from hand-placed periods and lists. Every pair starts with
// no segment; every volume row is the identity unless a test changes it.
class TestVoice {
 public:
  TestVoice();

  struct Period {
    std::vector<std::uint8_t> samples;
    bool voiced;
  };
  // Adds a descriptor list and returns its offset.
  std::uint16_t addList(const std::vector<Period>& periods);
  // Adds a list that is only the end marker.
  std::uint16_t addEmptyList();
  void setTransition(int prev, int cur, std::uint16_t list) { transition_[prev * 48 + cur] = list; }
  void setSteady(int prev, int cur, std::uint16_t list) { steady_[prev * 48 + cur] = list; }
  std::uint8_t (&volumeRow(int row))[256] { return volume_[row]; }

  // Valid until the voice changes.
  const VoiceTables* tables();

 private:
  std::vector<std::uint16_t> transition_, steady_;
  std::vector<std::uint8_t> descriptors_, waveform_;
  std::uint8_t volume_[kVolumeRows][256];
  VoiceTables tables_{};
};

inline std::vector<std::uint8_t> constantSamples(int n, std::uint8_t v) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(n), v);
}
// n samples rising by one from `start`.
std::vector<std::uint8_t> rampSamples(int n, int start);

// Counts live bytes and can be told to fail after a number of allocations.
struct CountingAllocator {
  SynthAllocator iface;
  long long live = 0;
  long long fail_after = -1;  // -1: never
  CountingAllocator();
};

// A machine on the heap (it holds 64 KiB of working memory) with its samples.
struct BackRig {
  explicit BackRig(const VoiceTables* voice);
  ~BackRig();
  std::unique_ptr<BackEndMachine> machine;
  CountingAllocator alloc;
  SampleList samples;
  SayContext context;

  std::vector<std::uint8_t> output() const {
    return std::vector<std::uint8_t>(samples.data, samples.data + samples.size);
  }
  // Prepares the machine for calling renderSegment/emitPeriod directly.
  void attach();
  SynthError say(const char* text, std::uint8_t tone = 0, int pitch = 5, int speed = 5,
                 int volume = 5);
};
