#include "tools/wav/wav_file.h"

#include <algorithm>
#include <bit>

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

}  // namespace

Wav16Writer::~Wav16Writer() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Wav16Writer::open(const char* path, std::uint64_t count, std::uint32_t rate) {
  if (file_ != nullptr || count > kWav16MaxSamples) return false;
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) return false;
  announced_ = count;
  written_ = 0;
  unsigned char header[kHeaderSize];
  fillHeader(header, static_cast<std::uint32_t>(count * 2), rate);
  ok_ = std::fwrite(header, 1, kHeaderSize, file_) == kHeaderSize;
  return ok_;
}

bool Wav16Writer::write(const std::int16_t* samples, std::uint64_t count) {
  if (file_ == nullptr || count > announced_ - written_) return ok_ = false;
  if (count > 0) ok_ = ok_ && std::fwrite(samples, sizeof(std::int16_t), count, file_) == count;
  written_ += count;
  return ok_;
}

bool Wav16Writer::close() {
  if (file_ == nullptr) return false;
  bool ok = ok_ && written_ == announced_ && !std::ferror(file_);
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate) {
  Wav16Writer w;
  if (!w.open(path, count, rate)) return false;
  w.write(samples, count);
  return w.close();
}
