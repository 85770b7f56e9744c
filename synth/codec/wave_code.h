// The prefix code of the voice's waveform data. A pitch period is stored as a
// bit stream (most significant bit of each byte first) of sample differences:
// the first difference is from 128, each later one from the previous sample,
// all modulo 256. Small differences have short code words; any other is an
// escape word followed by the difference as an 8-bit two's complement literal.
//
// The decoder reads a byte of look-ahead at a time through two 256-entry
// tables, so every code word is at most 8 bits long; an escape and its literal
// together take 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct WaveCodeWord {
  std::uint8_t bits;    // the word, right-aligned
  std::uint8_t length;  // 3..8 bits
  std::int8_t diff;     // the difference it stands for
};

inline constexpr int kWaveCodeWordCount = 34;
inline constexpr int kWaveEscapeCount = 11;
inline constexpr std::uint8_t kWaveEscapeLength = 16;

// The 34 difference words and the 11 escape words (each 8 bits long).
extern const WaveCodeWord kWaveCodeWords[kWaveCodeWordCount];
extern const std::uint8_t kWaveEscapeWords[kWaveEscapeCount];

// Indexed by the next 8 bits of the stream: the length of the code word that
// starts there (kWaveEscapeLength for an escape) and its difference (0 for an
// escape; the literal follows).
struct WaveDecodeTables {
  std::uint8_t length[256];
  std::int8_t diff[256];
};
const WaveDecodeTables& waveDecodeTables();

// Appends bits to a byte vector, most significant bit first.
class WaveBitWriter {
 public:
  explicit WaveBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t bits, int length);  // length 0..24
  // Pads the last byte with zero bits so the next period starts on a byte.
  void alignToByte();
  std::size_t bitCount() const { return bit_count_; }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t bit_count_ = 0;
};

// Writes one difference: its code word when it has one, else the first escape
// word and the literal.
void encodeDifference(WaveBitWriter& w, std::int8_t diff);
// Writes escape word `escape_index` (0..10) and the literal.
void encodeEscape(WaveBitWriter& w, int escape_index, std::int8_t literal);

// Encodes `count` unsigned 8-bit samples as one period starting on a fresh
// byte of `out`, padded to whole bytes. Returns the byte offset of the period.
std::size_t encodePeriod(const std::uint8_t* samples, std::size_t count,
                         std::vector<std::uint8_t>& out);

// Decodes `count` samples of the period at byte `offset` of `data` into `out`.
// Bits beyond the end of `data` read as zero, so a bad offset never reads past
// the data. Returns the number of bits consumed.
std::size_t decodePeriod(const std::uint8_t* data, std::size_t size,
                         std::size_t offset, std::size_t count,
                         std::uint8_t* out);
