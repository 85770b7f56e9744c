// The five read-only tables that make up a voice. The back end takes them
// through a pointer so that tests can play small tables of their own; the
// built-in voice is generated at build time (tools/voicegen, target
// synth_voice) and reached through builtinVoice().
#pragma once

#include <cstddef>
#include <cstdint>

// Phoneme codes 0..43 (the pause and the 43 phonemes) index the segment tables.
inline constexpr int kSegmentCodes = 48;
inline constexpr int kSegmentTableSize = kSegmentCodes * kSegmentCodes;
// A segment table entry with this value means the pair has no segment.
inline constexpr std::uint16_t kNoSegment = 0xFFFF;
inline constexpr int kVolumeRows = 10;

// One pitch period in a descriptor list is 6 bytes:
//   [0] bits 16..23 of the period's bit-stream offset in waveform_data
//   [1] 0; a list ends with a 2-byte marker whose second byte is 0xFF
//   [2] bits 0..7 of the offset   [3] bits 8..15 of the offset
//   [4] flags: bit 7 set = voiced (pitch and glide apply), clear = fixed length
//   [5] period length in samples, 1..255
inline constexpr int kDescriptorSize = 6;
inline constexpr std::uint8_t kDescriptorEnd = 0xFF;
inline constexpr std::uint8_t kVoicedFlag = 0x80;

struct VoiceTables {
  // [previous code * 48 + current code] -> byte offset of a descriptor list in
  // segment_descriptors, or kNoSegment.
  const std::uint16_t* transition_segments;  // kSegmentTableSize entries
  const std::uint16_t* steady_segments;      // kSegmentTableSize entries
  const std::uint8_t* segment_descriptors;
  std::size_t segment_descriptors_size;
  // Prefix-coded periods (synth/codec/wave_code.h), most significant bit first.
  const std::uint8_t* waveform_data;
  std::size_t waveform_data_size;
  // [volume level][unsigned sample]; row 5 is the identity.
  const std::uint8_t (*volume_tables)[256];  // kVolumeRows rows
};

// The voice the library speaks with; defined by the generated voice source.
const VoiceTables& builtinVoice();
