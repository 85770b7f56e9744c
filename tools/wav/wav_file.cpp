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

// WAV samples are little-endian: on such a host the buffer is written as it
// stands; elsewhere it goes out in byte-swapped blocks.
bool writeSamples(std::FILE* f, const std::int16_t* samples, std::uint64_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::fwrite(samples, sizeof(std::int16_t), count, f) == count;
  } else {
    unsigned char block[8192];
    constexpr std::uint64_t kPerBlock = sizeof block / 2;
    for (std::uint64_t done = 0; done < count;) {
      std::uint64_t n = std::min(kPerBlock, count - done);
      for (std::uint64_t i = 0; i < n; ++i) putLe(block + 2 * i, static_cast<std::uint16_t>(samples[done + i]), 2);
      if (std::fwrite(block, 2, n, f) != n) return false;
      done += n;
    }
    return true;
  }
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
