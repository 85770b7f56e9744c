/*
 * Packs a loaded RecordedVoice into a VoiceImage. build fills both tables for every pair of codes
 * 0..43, each entry the offset of a descriptor list in segment_descriptors. Each list holds six
 * bytes per period: the waveform offset's high byte, a zero, its low and middle bytes, the flags
 * and the sample count, ending with 0 and kDescriptorEnd. Two maps store identical lists and
 * identical periods once, so many table entries share one list. Errors keep only the first
 * message; a failing entry gets kNoSegment.
 */
#include "tools/voicegen/voice_build.h"

#include <map>

#include "synth/codec/wave_code.h"
#include "synth/src/voice_tables.h"
#include "tools/voicegen/phoneme_table.h"
#include "tools/voicegen/recorded_voice.h"

namespace {

constexpr std::uint8_t kPeriodFlags = 0x04;  // the unread flag bits, kept constant

class VoiceBuilder {
 public:
  explicit VoiceBuilder(const RecordedVoice& voice) : voice_(voice) {}

  VoiceImage build() {
    image_.transition_segments.assign(kSegmentTableSize, kNoSegment);
    image_.steady_segments.assign(kSegmentTableSize, kNoSegment);
    for (int a = 0; a <= kPhonemeCount; ++a)
      for (int b = 0; b <= kPhonemeCount; ++b) {
        image_.transition_segments[a * kSegmentCodes + b] = addList(voice_.transition(a, b));
        image_.steady_segments[a * kSegmentCodes + b] = addList(voice_.steady(a, b));
      }
    image_.volume_tables = buildVolumeTables();
    // image_ is moved out, so a builder gives one image.
    return std::move(image_);
  }

 private:
  std::uint16_t addList(const PeriodList& periods) {
    if (periods.empty() || periods.size() > static_cast<std::size_t>(kMaxListPeriods))
      return fail("a descriptor list needs 1 to 20 periods");
    std::vector<std::uint8_t> list;
    for (const Period& p : periods) {
      std::uint32_t offset = addPeriod(p.samples, p.voiced);
      list.insert(list.end(), {static_cast<std::uint8_t>(offset >> 16), 0,
                               static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                               static_cast<std::uint8_t>(kPeriodFlags | (p.voiced ? kVoicedFlag : 0)),
                               static_cast<std::uint8_t>(p.samples.size())});
    }
    list.insert(list.end(), {0, kDescriptorEnd});
    // An identical list already stored is reused through its earlier offset.
    auto it = list_offsets_.find(list);
    if (it != list_offsets_.end()) return it->second;
    std::size_t offset = image_.segment_descriptors.size();
    // Offsets must stay below kNoSegment, which marks a failed or absent entry.
    if (offset + list.size() >= kNoSegment) return fail("the descriptor lists exceed 64 KiB");
    image_.segment_descriptors.insert(image_.segment_descriptors.end(), list.begin(), list.end());
    list_offsets_.emplace(std::move(list), static_cast<std::uint16_t>(offset));
    return static_cast<std::uint16_t>(offset);
  }

  std::uint32_t addPeriod(const std::vector<std::uint8_t>& samples, bool voiced) {
    // Voicing is part of the key, so equal samples stored voiced and unvoiced are kept as two
    // periods.
    auto key = std::make_pair(voiced, samples);
    auto it = period_offsets_.find(key);
    if (it != period_offsets_.end()) return it->second;
    std::size_t offset = encodePeriod(samples.data(), samples.size(), image_.waveform_data);
    // Descriptors hold three offset bytes; past them the error is set and 0 returned.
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
    // Later failures keep the first message.
    if (image_.error.empty()) image_.error = why;
    return kNoSegment;
  }

  const RecordedVoice& voice_;
  VoiceImage image_;
  std::map<std::vector<std::uint8_t>, std::uint16_t> list_offsets_;
  std::map<std::pair<bool, std::vector<std::uint8_t>>, std::uint32_t> period_offsets_;
};

}  // namespace

VoiceImage buildVoice(const std::string& database_path) {
  RecordedVoice voice;
  VoiceImage failed;
  // A failed load returns an image with only its error set.
  if (!voice.load(database_path, failed.error)) return failed;
  return VoiceBuilder(voice).build();
}
