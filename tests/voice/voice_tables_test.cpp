// Invariants of the built-in voice: what the back end needs from the tables
// for every phoneme pair it can meet.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "synth/codec/wave_code.h"
#include "synth/src/voice_tables.h"
#include "tools/voicegen/voice_build.h"

namespace {

constexpr int kLastPhoneme = 43;

struct Record {
  std::uint32_t offset;
  bool voiced;
  int length;
};

// Reads the list at `start`; fails the test if it runs off the data.
std::vector<Record> readList(const VoiceTables& v, std::size_t start) {
  std::vector<Record> out;
  std::size_t p = start;
  while (true) {
    if (p + 2 > v.segment_descriptors_size) {
      ADD_FAILURE() << "list at " << start << " runs off the descriptor data";
      return out;
    }
    const std::uint8_t* d = v.segment_descriptors + p;
    if (d[1] == kDescriptorEnd) return out;
    if (p + kDescriptorSize > v.segment_descriptors_size) {
      ADD_FAILURE() << "record at " << p << " is cut off";
      return out;
    }
    EXPECT_EQ(d[1], 0) << "record at " << p;
    out.push_back({static_cast<std::uint32_t>(d[0] << 16 | d[3] << 8 | d[2]), (d[4] & kVoicedFlag) != 0, d[5]});
    p += kDescriptorSize;
  }
}

// Every list that either table points to, by offset.
std::set<std::uint16_t> allLists(const VoiceTables& v) {
  std::set<std::uint16_t> lists;
  for (int i = 0; i < kSegmentTableSize; ++i) {
    if (v.transition_segments[i] != kNoSegment) lists.insert(v.transition_segments[i]);
    if (v.steady_segments[i] != kNoSegment) lists.insert(v.steady_segments[i]);
  }
  return lists;
}

std::vector<std::uint8_t> decode(const VoiceTables& v, const Record& r) {
  std::vector<std::uint8_t> s(r.length);
  decodePeriod(v.waveform_data, v.waveform_data_size, r.offset, r.length, s.data());
  return s;
}

TEST(VoiceTables, EveryPairOfPauseAndPhonemesHasBothSegments) {
  const VoiceTables& v = builtinVoice();
  for (int a = 0; a <= kLastPhoneme; ++a)
    for (int b = 0; b <= kLastPhoneme; ++b) {
      EXPECT_NE(v.transition_segments[a * kSegmentCodes + b], kNoSegment) << "T " << a << " " << b;
      EXPECT_NE(v.steady_segments[a * kSegmentCodes + b], kNoSegment) << "S " << a << " " << b;
    }
}

TEST(VoiceTables, CodesAboveThePhonemesIndexNothing) {
  // The interpreter never plays them; entries there would be dead data.
  const VoiceTables& v = builtinVoice();
  for (int a = 0; a < kSegmentCodes; ++a)
    for (int b = 0; b < kSegmentCodes; ++b) {
      if (a <= kLastPhoneme && b <= kLastPhoneme) continue;
      EXPECT_EQ(v.transition_segments[a * kSegmentCodes + b], kNoSegment);
      EXPECT_EQ(v.steady_segments[a * kSegmentCodes + b], kNoSegment);
    }
}

TEST(VoiceTables, ListsTerminateAndRecordsAreInRange) {
  const VoiceTables& v = builtinVoice();
  EXPECT_LT(v.segment_descriptors_size, 65536u);
  for (std::uint16_t start : allLists(v)) {
    std::vector<Record> list = readList(v, start);
    EXPECT_GE(list.size(), 1u) << "list at " << start;
    EXPECT_LE(list.size(), 20u) << "list at " << start;
    for (const Record& r : list) {
      EXPECT_LT(r.offset, v.waveform_data_size) << "list at " << start;
      if (r.voiced) {
        // Long enough that every pitch level the front end reaches (down to
        // -89) still leaves a period of at least one sample.
        EXPECT_GE(r.length, 90) << "list at " << start;
        EXPECT_LE(r.length, 119) << "list at " << start;
      } else {
        EXPECT_GE(r.length, 36) << "list at " << start;
        EXPECT_LE(r.length, 141) << "list at " << start;
      }
    }
  }
}

TEST(VoiceTables, EveryPeriodDecodesInsideTheWaveformData) {
  const VoiceTables& v = builtinVoice();
  for (std::uint16_t start : allLists(v))
    for (const Record& r : readList(v, start)) {
      std::vector<std::uint8_t> s(r.length);
      std::size_t bits = decodePeriod(v.waveform_data, v.waveform_data_size, r.offset, r.length, s.data());
      EXPECT_LE(r.offset * 8 + bits, v.waveform_data_size * 8) << "period at " << r.offset;
    }
}

TEST(VoiceTables, PausesAreQuietAndVoicedPeriodsEndNearTheMidLine) {
  const VoiceTables& v = builtinVoice();
  // A pause is the voice's quiet floor: no sample more than a step from 128.
  for (int a = 0; a <= kLastPhoneme; ++a)
    for (const Record& r : readList(v, v.steady_segments[a * kSegmentCodes])) {
      std::vector<std::uint8_t> s = decode(v, r);
      for (std::uint8_t x : s) ASSERT_NEAR(x, 128, 1) << "pause after phoneme " << a;
    }
  // Held samples repeat a period's last value, and a shortened period is
  // ramped toward it: both stay quiet only if periods end near 128.
  for (std::uint16_t start : allLists(v))
    for (const Record& r : readList(v, start)) {
      if (!r.voiced) continue;
      std::vector<std::uint8_t> s = decode(v, r);
      EXPECT_NEAR(s.front(), 128, 12) << "period at " << r.offset;
      EXPECT_NEAR(s.back(), 128, 4) << "period at " << r.offset;
    }
}

TEST(VoiceTables, OnsetsAndReleasesCarrySound) {
  // A piece starts with S[0][x] alone and ends with T[x][0]: each must hold
  // audible sound for every phoneme, or a word would lose its first or last
  // sound. Stops start in silence (their closure) but release audibly.
  const VoiceTables& v = builtinVoice();
  auto loudness = [&](std::uint16_t list) {
    int peak = 0;
    for (const Record& r : readList(v, list))
      for (std::uint8_t x : decode(v, r)) peak = std::max(peak, std::abs(x - 128));
    return peak;
  };
  const std::set<int> stops = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (int x = 1; x <= kLastPhoneme; ++x) {
    EXPECT_GE(loudness(v.transition_segments[x * kSegmentCodes]), 4) << "release of " << x;
    if (stops.count(x) == 0) {
      EXPECT_GE(loudness(v.steady_segments[x]), 4) << "onset of " << x;
    }
  }
}

TEST(VoiceTables, VolumeRowsFollowTheirCurves) {
  const VoiceTables& v = builtinVoice();
  for (int x = 0; x < 256; ++x) EXPECT_EQ(v.volume_tables[5][x], x);
  struct Span {
    int row, low, high;
  };
  for (Span s : {Span{0, 105, 150}, Span{1, 96, 160}, Span{2, 83, 173}, Span{3, 64, 192}}) {
    EXPECT_EQ(v.volume_tables[s.row][0], s.low) << "row " << s.row;
    EXPECT_EQ(v.volume_tables[s.row][255], s.high) << "row " << s.row;
  }
  EXPECT_NEAR(v.volume_tables[4][0], 37, 1);
  EXPECT_EQ(v.volume_tables[4][255], 218);
  for (int row : {7, 8, 9}) {
    EXPECT_EQ(v.volume_tables[row][0], 0) << row;
    EXPECT_EQ(v.volume_tables[row][48], 9) << row;
    EXPECT_EQ(v.volume_tables[row][252], 255) << row;
  }
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(v.volume_tables[row][128], 128) << row;
    for (int x = 1; x < 256; ++x) ASSERT_LE(v.volume_tables[row][x - 1], v.volume_tables[row][x]) << row;
  }
  // Louder rows amplify near the centre by about 3 dB a row.
  EXPECT_NEAR(v.volume_tables[6][138] - 128, 14, 1);
  EXPECT_NEAR(v.volume_tables[7][138] - 128, 20, 1);
  EXPECT_NEAR(v.volume_tables[9][132] - 128, 16, 1);
}

}  // namespace
