// The say tools' WAV writer: a canonical 44-byte header and the samples in
// little-endian order, whatever the host.
#include "tools/wav/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// The sound is written as it is made; the header states the count given up
// front, and a count the format cannot hold is refused before the file is
// touched.
TEST(WavFile, WriterTakesSamplesInPartsAndHoldsToTheAnnouncedCount) {
  const std::int16_t samples[] = {5, -6, 7, -8, 9};
  std::string path = tempPath();
  {
    Wav16Writer w;
    ASSERT_TRUE(w.open(path.c_str(), 5, 8474));
    ASSERT_TRUE(w.write(samples, 2));
    ASSERT_TRUE(w.write(samples + 2, 0));
    ASSERT_TRUE(w.write(samples + 2, 3));
    EXPECT_FALSE(w.write(samples, 1)) << "a sample past the announced count";
    EXPECT_FALSE(w.close());
  }
  std::vector<unsigned char> b = readBytes(path);
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(le(b, 40, 4), 10u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(le(b, 44 + 2 * i, 2), static_cast<std::uint16_t>(samples[i]));
  {
    Wav16Writer w;
    ASSERT_TRUE(w.open(path.c_str(), 3, 8474));
    ASSERT_TRUE(w.write(samples, 2));
    EXPECT_FALSE(w.close()) << "fewer samples than announced";
  }
  std::remove(path.c_str());
}

TEST(WavFile, CountPastFourGibibytesIsRefusedBeforeAnyWriting) {
  std::string path = tempPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("kept", f);
    std::fclose(f);
  }
  Wav16Writer w;
  EXPECT_FALSE(w.open(path.c_str(), kWav16MaxSamples + 1, 8474));
  EXPECT_EQ(readBytes(path), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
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
