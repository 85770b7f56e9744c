#include "tools/wav/wav_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>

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

// errno of a stdio call that failed; EIO should the library not set it.
int lastError() { return errno != 0 ? errno : EIO; }

int writeHeader(std::FILE* file, std::uint64_t count, std::uint32_t rate) {
  unsigned char header[kHeaderSize];
  fillHeader(header, static_cast<std::uint32_t>(count * 2), rate);
  errno = 0;
  return std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize ? 0 : lastError();
}

}  // namespace

int Wav16Writer::begin() {
  written_ = 0;
  return writeHeader(file_, 0, rate_);
}

int Wav16Writer::write(const std::int16_t* samples, std::uint64_t count) {
  if (!fits(count)) return EFBIG;
  errno = 0;
  if (count > 0 && std::fwrite(samples, sizeof(std::int16_t), count, file_) != count) return lastError();
  written_ += count;
  return 0;
}

int Wav16Writer::finish() {
  errno = 0;
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return lastError();
  if (int err = writeHeader(file_, written_, rate_)) return err;
  errno = 0;
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_END) != 0) return lastError();
  return 0;
}

bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate) {
  if (count > kWav16MaxSamples) return false;  // before the file is touched
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  Wav16Writer w(file, rate);
  bool ok = w.begin() == 0 && w.write(samples, count) == 0 && w.finish() == 0;
  return std::fclose(file) == 0 && ok;
}
