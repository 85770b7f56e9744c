// Writes mono signed 16-bit samples as a PCM WAV file, for the developer
// tools that let us hear and measure the voice.
#pragma once

#include <cstdint>
#include <cstdio>

// The most samples one such file can hold: the format's sizes are 32-bit
// byte counts, so the data stop just short of 4 GiB.
inline constexpr std::uint64_t kWav16MaxSamples = (0xffffffffu - 36) / 2;

// A WAV file written while its samples are still being made: the header
// (which states the sample count, so the count is given up front), then the
// samples in as many calls as needed.
class Wav16Writer {
 public:
  Wav16Writer() = default;
  Wav16Writer(const Wav16Writer&) = delete;
  Wav16Writer& operator=(const Wav16Writer&) = delete;
  ~Wav16Writer();

  // Creates the file and writes the header. False, creating nothing, when
  // `count` passes kWav16MaxSamples; false when the file cannot be written.
  bool open(const char* path, std::uint64_t count, std::uint32_t rate);
  bool write(const std::int16_t* samples, std::uint64_t count);
  // Closes the file. False when writing failed or the samples written are
  // not the count the header states.
  bool close();

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t announced_ = 0;
  std::uint64_t written_ = 0;
  bool ok_ = false;
};

// The whole file in one call.
bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate);
