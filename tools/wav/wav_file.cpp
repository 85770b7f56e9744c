#include "tools/wav/wav_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

constexpr std::size_t kHeaderSize = 44;

void putLe(unsigned char* at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

void fillHeader(unsigned char (&h)[kHeaderSize], std::uint32_t data_bytes, std::uint32_t rate) {
  std::copy_n("RIFF", 4, h);
  putLe(h + 4, 36 + data_bytes, 4);
  std::copy_n("WAVEfmt ", 8, h + 8);
  putLe(h + 16, 16, 4);
  putLe(h + 20, 1, 2);  // PCM
  putLe(h + 22, 1, 2);  // mono
  putLe(h + 24, rate, 4);
  putLe(h + 28, rate * 2, 4);
  putLe(h + 32, 2, 2);
  putLe(h + 34, 16, 2);
  std::copy_n("data", 4, h + 36);
  putLe(h + 40, data_bytes, 4);
}

// WAV samples are little-endian, as they stand in memory on every host we
// build for: the buffer goes out as it is.
static_assert(std::endian::native == std::endian::little, "WAV samples are written as they stand in memory");

bool writeSamples(std::FILE* f, const std::int16_t* samples, std::uint64_t count) {
  return std::fwrite(samples, sizeof(std::int16_t), count, f) == count;
}

}  // namespace

bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate) {
  if (count > (0xffffffffu - 36) / 2) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  unsigned char header[kHeaderSize];
  fillHeader(header, static_cast<std::uint32_t>(count * 2), rate);
  bool ok = std::fwrite(header, 1, kHeaderSize, f) == kHeaderSize && (count == 0 || writeSamples(f, samples, count));
  ok = ok && !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}
