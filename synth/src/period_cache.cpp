#include "synth/src/period_cache.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "synth/codec/wave_code.h"

namespace {

constexpr std::uint32_t kNoPeriod = 0xFFFFFFFFu;

// Every descriptor that a segment list reaches gets a number; number n keeps
// its samples at samples + start[n] once ready[n] is set. A period is decoded
// the first time it plays, so a short reply pays only for the periods it uses.
// The layout never changes after it is built, and a period's samples are
// written once, before its flag is set, so readers need no lock.
struct PeriodCache {
  const VoiceTables* voice = nullptr;
  std::uint32_t* number = nullptr;  // per descriptor byte, or kNoPeriod
  std::uint32_t* start = nullptr;
  std::uint8_t* ready = nullptr;  // accessed atomically
  std::uint8_t* samples = nullptr;
};

// Calls visit(at) for every descriptor of every segment list, the way the
// back end walks a list: 6 bytes a period until the end marker or the end of
// the table. visit returns false to leave the rest of the list.
template <typename Visit>
void forEachDescriptor(const VoiceTables& voice, Visit visit) {
  const std::uint16_t* tables[2] = {voice.transition_segments, voice.steady_segments};
  for (const std::uint16_t* table : tables) {
    for (int i = 0; i < kSegmentTableSize; ++i) {
      if (table[i] == kNoSegment) continue;
      for (std::size_t at = table[i]; at + kDescriptorSize <= voice.segment_descriptors_size &&
                                      voice.segment_descriptors[at + 1] == 0;
           at += kDescriptorSize) {
        if (!visit(at)) break;
      }
    }
  }
}

void freeCache(PeriodCache& cache) {
  std::free(cache.number);
  std::free(cache.start);
  std::free(cache.ready);
  std::free(cache.samples);
  cache = PeriodCache{};
}

PeriodCache buildPeriodCache(const VoiceTables& voice) {
  PeriodCache cache;
  std::size_t size = voice.segment_descriptors_size;
  cache.number = static_cast<std::uint32_t*>(std::malloc(size * sizeof(std::uint32_t) + 1));
  if (cache.number == nullptr) return cache;
  std::memset(cache.number, 0xFF, size * sizeof(std::uint32_t));

  // Lists share tails: a walk that meets a numbered descriptor has met the
  // rest of its list too.
  std::uint32_t count = 0;
  std::size_t total = 0;
  forEachDescriptor(voice, [&](std::size_t at) {
    if (cache.number[at] != kNoPeriod) return false;
    cache.number[at] = count++;
    total += voice.segment_descriptors[at + 5];
    return true;
  });
  cache.start = static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t) + 1));
  cache.ready = static_cast<std::uint8_t*>(std::calloc(count + 1, 1));
  cache.samples = static_cast<std::uint8_t*>(std::malloc(total + 1));
  if (cache.start == nullptr || cache.ready == nullptr || cache.samples == nullptr || total >= kNoPeriod) {
    freeCache(cache);
    return cache;
  }
  std::uint32_t offset = 0;
  for (std::size_t at = 0; at < size; ++at) {
    if (cache.number[at] == kNoPeriod) continue;
    cache.start[cache.number[at]] = offset;
    offset += voice.segment_descriptors[at + 5];
  }
  cache.voice = &voice;
  return cache;
}

void decodeInto(const VoiceTables& voice, std::size_t at, std::uint8_t* out) {
  const std::uint8_t* rec = voice.segment_descriptors + at;
  std::uint32_t wave = (std::uint32_t{rec[0]} << 16) | (std::uint32_t{rec[3]} << 8) | rec[2];
  decodePeriod(voice.waveform_data, voice.waveform_data_size, wave, rec[5], out);
}

}  // namespace

const std::uint8_t* cachedPeriod(const VoiceTables* voice, std::size_t at) {
  static const PeriodCache cache = buildPeriodCache(builtinVoice());
  static std::mutex decoding;
  if (voice != cache.voice || at >= voice->segment_descriptors_size) return nullptr;
  std::uint32_t n = cache.number[at];
  if (n == kNoPeriod) return nullptr;
  std::uint8_t* samples = cache.samples + cache.start[n];
  std::atomic_ref<std::uint8_t> ready(cache.ready[n]);
  if (ready.load(std::memory_order_acquire) == 0) {
    std::lock_guard<std::mutex> lock(decoding);
    if (ready.load(std::memory_order_relaxed) == 0) {
      decodeInto(*voice, at, samples);
      ready.store(1, std::memory_order_release);
    }
  }
  return samples;
}
