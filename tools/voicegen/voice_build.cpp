#include "tools/voicegen/voice_build.h"

#include <map>

#include "synth/codec/wave_code.h"
#include "synth/src/voice_tables.h"
#include "tools/voicegen/phoneme_table.h"
#include "tools/voicegen/segments.h"

namespace {

constexpr std::uint8_t kPeriodFlags = 0x04;  // the unread flag bits, kept constant

std::uint32_t mixSeed(std::uint32_t h, std::uint32_t v) {
  h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
  return h * 0x85EBCA6Bu;
}

class VoiceBuilder {
 public:
  VoiceImage build() {
    image_.transition_segments.assign(kSegmentTableSize, kNoSegment);
    image_.steady_segments.assign(kSegmentTableSize, kNoSegment);
    for (int a = 0; a <= kPhonemeCount; ++a)
      for (int b = 0; b <= kPhonemeCount; ++b) {
        image_.transition_segments[a * kSegmentCodes + b] = addList(joinFrames(a, b), a, b, 1);
        image_.steady_segments[a * kSegmentCodes + b] = steadyList(a, b);
      }
    image_.volume_tables = buildVolumeTables();
    return std::move(image_);
  }

 private:
  std::uint16_t steadyList(int a, int b) {
    // Bodies do not depend on the previous phoneme: one list per phoneme.
    int key = b == 0 ? 0 : (a == 0 ? 100 + b : 200 + b);
    auto it = steady_by_key_.find(key);
    if (it != steady_by_key_.end()) return it->second;
    Frames frames = b == 0 ? pauseFrames() : (a == 0 ? onsetFrames(b) : bodyFrames(b));
    std::uint16_t offset = addList(frames, a == 0 ? 0 : 1, b, 2);
    steady_by_key_[key] = offset;
    return offset;
  }

  std::uint16_t addList(const Frames& frames, int a, int b, int table) {
    if (frames.empty() || frames.size() > 20) return fail("a descriptor list needs 1 to 20 periods");
    std::vector<std::uint8_t> list;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SynthFrame f = frames[i];
      f.seed = mixSeed(mixSeed(mixSeed(table, a), b), static_cast<std::uint32_t>(i));
      std::uint32_t offset = addPeriod(renderPeriod(f, kVoicedPeriod), f.voiced);
      std::uint8_t length = static_cast<std::uint8_t>(f.voiced ? kVoicedPeriod : f.length);
      list.insert(list.end(), {static_cast<std::uint8_t>(offset >> 16), 0,
                               static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                               static_cast<std::uint8_t>(kPeriodFlags | (f.voiced ? kVoicedFlag : 0)),
                               length});
    }
    list.insert(list.end(), {0, kDescriptorEnd});
    auto it = list_offsets_.find(list);
    if (it != list_offsets_.end()) return it->second;
    std::size_t offset = image_.segment_descriptors.size();
    if (offset + list.size() >= kNoSegment) return fail("the descriptor lists exceed 64 KiB");
    image_.segment_descriptors.insert(image_.segment_descriptors.end(), list.begin(), list.end());
    list_offsets_.emplace(std::move(list), static_cast<std::uint16_t>(offset));
    return static_cast<std::uint16_t>(offset);
  }

  std::uint32_t addPeriod(const std::vector<std::uint8_t>& samples, bool voiced) {
    auto key = std::make_pair(voiced, samples);
    auto it = period_offsets_.find(key);
    if (it != period_offsets_.end()) return it->second;
    std::size_t offset = encodePeriod(samples.data(), samples.size(), image_.waveform_data);
    if (offset >= (1u << 24)) {
      fail("the waveform data exceed 24-bit offsets");
      return 0;
    }
    auto off = static_cast<std::uint32_t>(offset);
    period_offsets_.emplace(std::move(key), off);
    image_.periods.push_back({off, voiced, samples});
    return off;
  }

  std::uint16_t fail(const char* why) {
    if (image_.error.empty()) image_.error = why;
    return kNoSegment;
  }

  VoiceImage image_;
  std::map<int, std::uint16_t> steady_by_key_;
  std::map<std::vector<std::uint8_t>, std::uint16_t> list_offsets_;
  std::map<std::pair<bool, std::vector<std::uint8_t>>, std::uint32_t> period_offsets_;
};

}  // namespace

VoiceImage buildVoice() { return VoiceBuilder().build(); }
