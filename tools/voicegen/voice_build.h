// Builds the five tables of the voice from recorded diphones: codes every
// period, shares equal periods and equal descriptor lists, and fills the two
// 48 x 48 segment tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One distinct period of the waveform data, with the samples it was coded
// from (kept so that tests can check the coding).
struct RenderedPeriod {
  std::uint32_t offset;  // byte offset in the waveform data
  bool voiced;
  std::vector<std::uint8_t> samples;
};

struct VoiceImage {
  std::vector<std::uint16_t> transition_segments;  // 48 x 48
  std::vector<std::uint16_t> steady_segments;      // 48 x 48
  std::vector<std::uint8_t> segment_descriptors;
  std::vector<std::uint8_t> waveform_data;
  std::array<std::array<std::uint8_t, 256>, 10> volume_tables;
  std::vector<RenderedPeriod> periods;
  std::string error;  // empty when the voice was built whole
};

// `database_path` is the grouped diphone database (kallpc16k.group). A
// missing or bad database, or a voice that breaks a format limit, is
// reported in `error` instead of writing a bad table.
VoiceImage buildVoice(const std::string& database_path);

// The volume curves: row 5 the identity, quieter rows scaled around 128,
// louder ones amplified and soft-limited.
std::array<std::array<std::uint8_t, 256>, 10> buildVolumeTables();

// The C++ source that defines builtinVoice() with the image's tables.
std::string voiceSource(const VoiceImage& image);
