// Writes mono signed 16-bit samples as a PCM WAV file, for the developer
// tools that let us hear and measure the voice.
#pragma once

#include <cstdint>
#include <cstdio>

// The most samples one such file can hold: the format's sizes are 32-bit
// byte counts, so the data stop just short of 4 GiB.
inline constexpr std::uint64_t kWav16MaxSamples = (0xffffffffu - 36) / 2;

// A WAV file written while its samples are still being made: a header
// whose lengths are filled in at the end, then the samples in as many calls
// as needed. The file must be able to seek back to its start (a regular
// file); the writer neither opens nor closes it.
//
// Failures are errno values (0 is success), so that a tool can say why a
// file could not be written: "No space left on device" tells the user what
// to do, "cannot write" does not.
class Wav16Writer {
 public:
  // `max_samples` is the format's limit; a smaller one lets a test reach it.
  Wav16Writer(std::FILE* file, std::uint32_t rate, std::uint64_t max_samples = kWav16MaxSamples)
      : file_(file), rate_(rate), max_samples_(max_samples) {}

  // Writes the header with lengths of nothing yet.
  [[nodiscard]] int begin();
  // Whether `count` more samples still fit in the format.
  bool fits(std::uint64_t count) const { return count <= max_samples_ - written_; }
  // EFBIG, writing nothing, when the samples do not fit.
  [[nodiscard]] int write(const std::int16_t* samples, std::uint64_t count);
  // Seeks back and states the lengths of what was written; flushes.
  [[nodiscard]] int finish();
  std::uint64_t written() const { return written_; }

 private:
  std::FILE* file_;
  std::uint32_t rate_;
  std::uint64_t max_samples_;
  std::uint64_t written_ = 0;
};

// The whole file in one call. False when it cannot be written.
bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate);
