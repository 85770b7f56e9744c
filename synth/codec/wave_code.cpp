/*
 * Builds the lookup tables of the waveform prefix code and uses them to encode and decode pitch
 * periods. buildDecodeTables spreads each code word over every 8-bit look-ahead that begins with
 * it, and marks each escape byte. encodeIndex maps a difference byte to its word. encodePeriod
 * feeds the samples, as differences, through encodeDifference into a WaveBitWriter. decodePeriod
 * walks the bit stream back through the look-ahead tables, starting from the same 128. Both tables
 * are function-local statics built on first use.
 */
#include "synth/codec/wave_code.h"

// Shorter words for the differences that speech waveforms show most often.
const WaveCodeWord kWaveCodeWords[kWaveCodeWordCount] = {
    {0b010, 3, +1},        {0b100, 3, -1},        {0b110, 3, 0},
    {0b0000, 4, +3},       {0b0010, 4, -3},       {0b1010, 4, +2},
    {0b1110, 4, -2},       {0b00110, 5, +5},      {0b01100, 5, +4},
    {0b01110, 5, -5},      {0b10110, 5, -4},      {0b000110, 6, -9},
    {0b001110, 6, +8},     {0b011010, 6, +7},     {0b011110, 6, -8},
    {0b101110, 6, -7},     {0b111100, 6, +6},     {0b111101, 6, -6},
    {0b0001000, 7, -13},   {0b0001001, 7, +12},   {0b0001110, 7, +13},
    {0b0011110, 7, -12},   {0b0110110, 7, -11},   {0b0111110, 7, +11},
    {0b1011110, 7, +10},   {0b1111100, 7, -10},   {0b1111110, 7, +9},
    {0b00010100, 8, +17},  {0b00010101, 8, +16},  {0b00010110, 8, -16},
    {0b00111110, 8, +15},  {0b01101110, 8, -15},  {0b10111110, 8, +14},
    {0b11111110, 8, -14},
};

const std::uint8_t kWaveEscapeWords[kWaveEscapeCount] = {
    0b00010111, 0b00011110, 0b00011111, 0b00111111, 0b01101111, 0b01111110,
    0b01111111, 0b10111111, 0b11111010, 0b11111011, 0b11111111,
};

namespace {

WaveDecodeTables buildDecodeTables() {
  WaveDecodeTables t{};
  for (const WaveCodeWord& w : kWaveCodeWords) {
    // Example: a 3-bit word fills 2^5 = 32 entries, one for each of the tails 0..31 placed after
    // the word shifted left by 5.
    int shift = 8 - w.length;
    for (int tail = 0; tail < (1 << shift); ++tail) {
      int index = (w.bits << shift) | tail;
      t.length[index] = w.length;
      t.diff[index] = w.diff;
    }
  }
  // Escapes are written after the words and record length 16, so the decoder takes the literal
  // from the 8 bits that follow.
  for (std::uint8_t e : kWaveEscapeWords) {
    t.length[e] = kWaveEscapeLength;
    t.diff[e] = 0;
  }
  return t;
}

// Where each difference has a word; -1 when it needs an escape.
struct EncodeIndex {
  signed char word[256];
};

EncodeIndex buildEncodeIndex() {
  EncodeIndex e{};
  // Any difference left at -1 is written through escape 0.
  for (int i = 0; i < 256; ++i) e.word[i] = -1;
  for (int i = 0; i < kWaveCodeWordCount; ++i)
    e.word[static_cast<std::uint8_t>(kWaveCodeWords[i].diff)] = static_cast<signed char>(i);
  return e;
}

const EncodeIndex& encodeIndex() {
  static const EncodeIndex index = buildEncodeIndex();
  return index;
}

}  // namespace

const WaveDecodeTables& waveDecodeTables() {
  static const WaveDecodeTables tables = buildDecodeTables();
  return tables;
}

void WaveBitWriter::put(std::uint32_t bits, int length) {
  for (int i = length - 1; i >= 0; --i) {
    // A zero byte is appended whenever the bit count reaches a byte boundary, and only the 1 bits
    // are ORed in. Example: with bit_count_ at 3 the mask is 0x80 >> 3 = 0x10.
    if (bit_count_ % 8 == 0) out_.push_back(0);
    if ((bits >> i) & 1u) out_.back() |= static_cast<std::uint8_t>(0x80u >> (bit_count_ % 8));
    ++bit_count_;
  }
}

// Rounds up without appending anything: the partial byte already exists with zero low bits.
// Example: 13 becomes 16.
void WaveBitWriter::alignToByte() { bit_count_ = (bit_count_ + 7) / 8 * 8; }

// Escapes are always 16 bits: an 8-bit escape word, then the literal's two's-complement byte.
void encodeEscape(WaveBitWriter& w, int escape_index, std::int8_t literal) {
  w.put(kWaveEscapeWords[escape_index], 8);
  w.put(static_cast<std::uint8_t>(literal), 8);
}

void encodeDifference(WaveBitWriter& w, std::int8_t diff) {
  int word = encodeIndex().word[static_cast<std::uint8_t>(diff)];
  if (word < 0) {
    encodeEscape(w, 0, diff);
    return;
  }
  w.put(kWaveCodeWords[word].bits, kWaveCodeWords[word].length);
}

std::size_t encodePeriod(const std::uint8_t* samples, std::size_t count,
                         std::vector<std::uint8_t>& out) {
  // The offset is the vector size before writing. The new writer counts from bit 0, so the period
  // starts on a fresh byte, and its last partial byte is already zero-padded.
  std::size_t offset = out.size();
  WaveBitWriter w(out);
  std::uint8_t prev = 128;
  for (std::size_t i = 0; i < count; ++i) {
    // The difference wraps modulo 256. Example: prev 250 and sample 5 give 11, i.e. +11.
    encodeDifference(w, static_cast<std::int8_t>(static_cast<std::uint8_t>(samples[i] - prev)));
    prev = samples[i];
  }
  return offset;
}

std::size_t decodePeriod(const std::uint8_t* data, std::size_t size,
                         std::size_t offset, std::size_t count,
                         std::uint8_t* out) {
  const WaveDecodeTables& t = waveDecodeTables();
  // Reading past size yields 0, so a look-ahead at the tail never touches memory beyond data.
  auto byteAt = [&](std::size_t i) -> std::uint32_t { return i < size ? data[i] : 0u; };
  // Next 8 bits starting at bit position `bit` (counted from data[0]).
  auto peek = [&](std::size_t bit) -> std::uint32_t {
    std::size_t byte = bit >> 3;
    std::uint32_t two = (byteAt(byte) << 8) | byteAt(byte + 1);
    // Example: bit 13 reads bytes 1 and 2, then shifts right by 8 - 5 = 3, which leaves stream
    // bits 13..20.
    return (two >> (8 - (bit & 7))) & 0xFFu;
  };
  std::size_t bit = offset * 8;
  std::uint8_t s = 128;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t look = peek(bit);
    std::uint8_t len = t.length[look];
    if (len == kWaveEscapeLength) {
      // The literal byte is added modulo 256, which is the same as adding its signed value.
      s = static_cast<std::uint8_t>(s + peek(bit + 8));
    } else {
      s = static_cast<std::uint8_t>(s + t.diff[look]);
    }
    bit += len;
    out[i] = s;
  }
  // Counted from the period's first bit, with each escape counting 16 bits.
  return bit - offset * 8;
}
