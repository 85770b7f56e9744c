// The waveform prefix code: every word decodes to its difference, escapes
// carry literals, and whole periods survive an encode-decode round trip.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "synth/codec/wave_code.h"

namespace {

// Decodes `count` samples starting at bit 0 of `bytes`.
std::vector<std::uint8_t> decodeAll(const std::vector<std::uint8_t>& bytes, std::size_t count,
                                    std::size_t* bits = nullptr) {
  std::vector<std::uint8_t> out(count);
  std::size_t used = decodePeriod(bytes.data(), bytes.size(), 0, count, out.data());
  if (bits != nullptr) *bits = used;
  return out;
}

TEST(WaveCode, EveryWordAndEveryEscapeRoundTrips) {
  // All 34 words back to back, then each escape with a literal, so a word of
  // the wrong length would misalign everything after it.
  std::vector<std::uint8_t> bytes;
  WaveBitWriter w(bytes);
  std::vector<std::uint8_t> expected;
  std::uint8_t s = 128;
  for (const WaveCodeWord& word : kWaveCodeWords) {
    w.put(word.bits, word.length);
    s = static_cast<std::uint8_t>(s + word.diff);
    expected.push_back(s);
  }
  const std::int8_t literals[] = {-128, 127, 0, 1, -1, 18, -17, 100, -100, 64, -50};
  for (int e = 0; e < kWaveEscapeCount; ++e) {
    encodeEscape(w, e, literals[e]);
    s = static_cast<std::uint8_t>(s + literals[e]);
    expected.push_back(s);
  }
  std::size_t bits = 0;
  EXPECT_EQ(decodeAll(bytes, expected.size(), &bits), expected);
  EXPECT_EQ(bits, w.bitCount());
}

TEST(WaveCode, TablesCoverEveryByteAndAgreeWithTheSpecifiedWords) {
  const WaveDecodeTables& t = waveDecodeTables();
  // A complete prefix code: every 8-bit look-ahead starts some word.
  for (int i = 0; i < 256; ++i) EXPECT_NE(t.length[i], 0) << "look-ahead " << i;
  struct Case {
    unsigned bits;
    int length;
    int diff;
  };
  // A few words spelled out independently of the word list.
  const Case cases[] = {{0b010, 3, 1},         {0b110, 3, 0},       {0b1110, 4, -2},
                        {0b01110, 5, -5},      {0b000110, 6, -9},   {0b1111100, 7, -10},
                        {0b0001000, 7, -13},   {0b11111110, 8, -14}, {0b00010100, 8, 17}};
  for (const Case& c : cases) {
    unsigned look = c.bits << (8 - c.length);
    EXPECT_EQ(t.length[look], c.length) << c.bits;
    EXPECT_EQ(t.diff[look], c.diff) << c.bits;
  }
  EXPECT_EQ(t.length[0b11111111], kWaveEscapeLength);
  EXPECT_EQ(t.length[0b00010111], kWaveEscapeLength);
}

TEST(WaveCode, PeriodRoundTripUsesShortWordsForSmallSteps) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> samples;
  int s = 128;
  for (int i = 0; i < 255; ++i) {
    s += static_cast<int>(rng() % 41) - 20;  // differences up to +-20: words and escapes
    samples.push_back(static_cast<std::uint8_t>(s));
  }
  std::vector<std::uint8_t> stream = {0xAB};  // a period need not start at 0
  std::size_t offset = encodePeriod(samples.data(), samples.size(), stream);
  EXPECT_EQ(offset, 1u);
  std::vector<std::uint8_t> out(samples.size());
  decodePeriod(stream.data(), stream.size(), offset, samples.size(), out.data());
  EXPECT_EQ(out, samples);

  // A gentle ramp needs one 3-bit word per sample after the first.
  std::vector<std::uint8_t> gentle;
  for (int i = 0; i < 80; ++i) gentle.push_back(static_cast<std::uint8_t>(129 + i));
  std::vector<std::uint8_t> small;
  encodePeriod(gentle.data(), gentle.size(), small);
  EXPECT_EQ(small.size(), (80u * 3 + 7) / 8);
}

TEST(WaveCode, ReadingPastTheEndOfTheDataSeesZeroBits) {
  // 0000 is +3: a period running off the end decodes zeros, never beyond.
  std::vector<std::uint8_t> one = {0x00};
  std::vector<std::uint8_t> out(4);
  decodePeriod(one.data(), one.size(), 0, 4, out.data());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{131, 134, 137, 140}));
  decodePeriod(one.data(), one.size(), 1000, 2, out.data());
  EXPECT_EQ(out[1], 134);
}

}  // namespace
