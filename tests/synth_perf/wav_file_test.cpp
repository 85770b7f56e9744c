// The say tools' WAV writer: a canonical 44-byte header and the samples in
// little-endian order, whatever the host.
#include "tools/wav/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return bytes;
}

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

std::string tempPath() {
  return testing::TempDir() + "wav_file_test_" + std::to_string(::getpid()) + ".wav";
}

TEST(WavFile, HeaderAndSamplesAreLittleEndianPcm) {
  const std::int16_t samples[] = {0, 1, -1, 32767, -32768, 0x1234};
  std::string path = tempPath();
  ASSERT_TRUE(writeWav16(path.c_str(), samples, 6, 8474));
  std::vector<unsigned char> b = readBytes(path);
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(le(b, 4, 4), 36u + 12u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(b, 16, 4), 16u);
  EXPECT_EQ(le(b, 20, 2), 1u);  // PCM
  EXPECT_EQ(le(b, 22, 2), 1u);  // mono
  EXPECT_EQ(le(b, 24, 4), 8474u);
  EXPECT_EQ(le(b, 28, 4), 2u * 8474u);
  EXPECT_EQ(le(b, 32, 2), 2u);
  EXPECT_EQ(le(b, 34, 2), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le(b, 40, 4), 12u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(le(b, 44 + 2 * i, 2), static_cast<std::uint16_t>(samples[i])) << "sample " << i;
  }
}

TEST(WavFile, NoSamplesIsAHeaderOnly) {
  std::string path = tempPath();
  ASSERT_TRUE(writeWav16(path.c_str(), nullptr, 0, 8474));
  std::vector<unsigned char> b = readBytes(path);
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(le(b, 4, 4), 36u);
  EXPECT_EQ(le(b, 40, 4), 0u);
}

// The sound is written as it is made and the header's lengths are filled
// in at the end; a part that would pass the format's limit is refused whole,
// leaving a file that states what it holds.
TEST(WavFile, WriterTakesSamplesInPartsAndStatesTheirLengthAtTheEnd) {
  const std::int16_t samples[] = {5, -6, 7, -8, 9};
  std::string path = tempPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  Wav16Writer w(f, 8474, /*max_samples=*/6);
  ASSERT_EQ(w.begin(), 0);
  ASSERT_EQ(w.write(samples, 2), 0);
  ASSERT_EQ(w.write(samples + 2, 0), 0);
  ASSERT_EQ(w.write(samples + 2, 3), 0);
  EXPECT_FALSE(w.fits(2));
  EXPECT_EQ(w.write(samples, 2), EFBIG) << "two samples past the limit";
  EXPECT_EQ(w.written(), 5u);
  ASSERT_EQ(w.finish(), 0);
  ASSERT_EQ(std::fclose(f), 0);
  std::vector<unsigned char> b = readBytes(path);
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(le(b, 4, 4), 36u + 10u);
  EXPECT_EQ(le(b, 40, 4), 10u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(le(b, 44 + 2 * i, 2), static_cast<std::uint16_t>(samples[i]));
}

// A full disk is named, not hidden behind stdio's buffer: the samples fit
// in the buffer, the failure shows when the header is stated.
TEST(WavFile, FullDiskIsReportedWithItsReason) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  const std::int16_t samples[] = {1, 2, 3};
  Wav16Writer w(f, 8474);
  int err = w.begin();
  if (err == 0) err = w.write(samples, 3);
  if (err == 0) err = w.finish();
  std::fclose(f);
  EXPECT_EQ(err, ENOSPC);
}

TEST(WavFile, CountPastFourGibibytesIsRefusedBeforeAnyWriting) {
  std::string path = tempPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("kept", f);
    std::fclose(f);
  }
  EXPECT_FALSE(writeWav16(path.c_str(), nullptr, kWav16MaxSamples + 1, 8474));
  EXPECT_EQ(readBytes(path), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
  // A writer holds to the format's limit unless told a smaller one.
  Wav16Writer w(nullptr, 8474);
  EXPECT_TRUE(w.fits(kWav16MaxSamples));
  EXPECT_FALSE(w.fits(kWav16MaxSamples + 1));
  // The largest count fills the format's 32-bit sizes to within a sample.
  EXPECT_LE(36 + 2 * kWav16MaxSamples, 0xffffffffu);
  EXPECT_GT(36 + 2 * (kWav16MaxSamples + 1), 0xffffffffu);
  std::remove(path.c_str());
}

TEST(WavFile, UnwritablePathFails) {
  const std::int16_t samples[] = {1, 2};
  EXPECT_FALSE(writeWav16("/nonexistent-folder/out.wav", samples, 2, 8474));
}

}  // namespace
