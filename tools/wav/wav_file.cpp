#include "tools/wav/wav_file.h"

#include <cstdio>

namespace {

void putLe(std::FILE* f, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
}

}  // namespace

bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate) {
  if (count > (0xffffffffu - 36) / 2) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::uint32_t data_bytes = static_cast<std::uint32_t>(count * 2);
  std::fwrite("RIFF", 1, 4, f);
  putLe(f, 36 + data_bytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  putLe(f, 16, 4);
  putLe(f, 1, 2);  // PCM
  putLe(f, 1, 2);  // mono
  putLe(f, rate, 4);
  putLe(f, rate * 2, 4);
  putLe(f, 2, 2);
  putLe(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  putLe(f, data_bytes, 4);
  for (std::uint64_t i = 0; i < count; ++i) putLe(f, static_cast<std::uint16_t>(samples[i]), 2);
  bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}
