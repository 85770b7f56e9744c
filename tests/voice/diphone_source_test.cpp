// Reading the diphone database and turning a recording back into speech at
// our rate: a small database written here in the database's layout, and
// signals whose right answer is known.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/voicegen/diphone_signal.h"
#include "tools/voicegen/diphone_store.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void putFloat(std::string& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void putBig32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A track of `marks` frames with two predictor coefficients each.
std::string track(const std::vector<float>& marks, float a1, float a2) {
  std::string t = "EST_File Track\nDataType binary\nNumFrames " + std::to_string(marks.size()) +
                  "\nByteOrder 01\nNumChannels 3\nBreaksPresent true\nEST_Header_End\n";
  for (float m : marks) {
    putFloat(t, m);
    putFloat(t, 1.0f);
    putFloat(t, 1000.0f);  // energy, not used for synthesis
    putFloat(t, a1);
    putFloat(t, a2);
  }
  return t;
}

std::string residual(const std::vector<std::uint8_t>& mu_law) {
  std::string w = ".snd";
  putBig32(w, 24);
  putBig32(w, static_cast<std::uint32_t>(mu_law.size()));
  putBig32(w, 1);  // mu-law
  putBig32(w, 16000);
  putBig32(w, 1);
  w.append(mu_law.begin(), mu_law.end());
  return w;
}

// Each database gets a file of its own: tests run in parallel processes, and
// one test may hold two databases at once.
std::string freshDatabasePath() {
  static int made = 0;
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "diphones_" + test->name() + "_" + std::to_string(getpid()) + "_" +
         std::to_string(made++) + ".group";
}

struct Database {
  std::string path = freshDatabasePath();
  explicit Database(const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~Database() { std::remove(path.c_str()); }
};

// Two diphones, "aa-b" with its boundary at frame 1 and "b-aa" at frame 2.
std::string twoDiphones() {
  std::string t1 = track({0.001f, 0.002f, 0.003f}, 0.5f, 0.0f);
  std::string w1 = residual({0xFF, 0x80, 0x00, 0x7F});
  std::string t2 = track({0.001f, 0.002f, 0.003f, 0.004f}, 0.0f, 0.0f);
  std::string w2 = residual({0xFF, 0xFF});
  std::size_t o1 = 0, o2 = t1.size(), o3 = o2 + w1.size(), o4 = o3 + t2.size();
  std::string index = "EST_File index\nDataType ascii\nNumEntries 2\nIndexName test\nEST_Header_End\n";
  index += "aa-b " + std::to_string(o1) + " " + std::to_string(o2) + " 1\n";
  index += "b-aa " + std::to_string(o3) + " " + std::to_string(o4) + " 2\n";
  return index + t1 + w1 + t2 + w2;
}

TEST(DiphoneStore, ReadsMarksCoefficientsResidualAndBoundary) {
  Database db(twoDiphones());
  DiphoneStore store;
  std::string error;
  ASSERT_TRUE(store.open(db.path, error)) << error;
  EXPECT_TRUE(store.has("aa-b"));
  EXPECT_TRUE(store.has("b-aa"));
  EXPECT_FALSE(store.has("aa-aa"));

  DiphoneRecording r;
  ASSERT_TRUE(store.read("aa-b", r, error)) << error;
  EXPECT_EQ(r.sample_rate, 16000);
  EXPECT_EQ(r.boundary, 1);
  ASSERT_EQ(r.marks.size(), 3u);
  EXPECT_NEAR(r.marks[0], 16.0, 1e-3);  // 1 ms at 16 kHz
  EXPECT_NEAR(r.marks[2], 48.0, 1e-3);
  ASSERT_EQ(r.coefficients[0].size(), 2u);
  EXPECT_FLOAT_EQ(r.coefficients[1][0], 0.5f);
  // Mu-law: 0xFF is zero, 0x80 the largest positive value, 0x00 the largest
  // negative one, 0x7F zero again (its negative twin).
  ASSERT_EQ(r.residual.size(), 4u);
  EXPECT_EQ(r.residual[0], 0);
  EXPECT_EQ(r.residual[1], 32124);
  EXPECT_EQ(r.residual[2], -32124);
  EXPECT_EQ(r.residual[3], 0);

  ASSERT_TRUE(store.read("b-aa", r, error)) << error;
  EXPECT_EQ(r.boundary, 2);
  EXPECT_EQ(r.marks.size(), 4u);
}

TEST(DiphoneStore, ReportsWhatIsMissingOrBroken) {
  DiphoneStore store;
  std::string error;
  EXPECT_FALSE(store.open(testing::TempDir() + "no_such.group", error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

  Database not_index("RIFF and something else\n");
  error.clear();
  EXPECT_FALSE(store.open(not_index.path, error));
  EXPECT_NE(error, "");

  std::string bytes = twoDiphones();
  Database cut(bytes.substr(0, bytes.size() - 40));  // the last residual is cut off
  DiphoneStore cut_store;
  ASSERT_TRUE(cut_store.open(cut.path, error)) << error;
  DiphoneRecording r;
  error.clear();
  EXPECT_FALSE(cut_store.read("b-aa", r, error));
  EXPECT_NE(error.find("b-aa"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(cut_store.read("zz-zz", r, error));
  EXPECT_NE(error, "");
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

TEST(Resampler, KeepsTheSpeechBandAndRemovesWhatLiesAboveOurNyquist) {
  Resampler resampler(16000, kSampleRate);
  for (auto [hz, passes] : {std::pair{1000.0, true}, std::pair{3500.0, true}, std::pair{5000.0, false},
                            std::pair{7000.0, false}}) {
    std::vector<double> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 1000 * std::sin(2 * kPi * hz * i / 16000.0);
    std::vector<double> out = resampler.run(tone);
    ASSERT_NEAR(static_cast<double>(out.size()), kSampleRate, 1.0);
    double level = rms(out, 500, out.size() - 500) / (1000 / std::sqrt(2.0));
    if (passes)
      EXPECT_NEAR(level, 1.0, 0.02) << hz << " Hz";
    else
      EXPECT_LT(level, 0.01) << hz << " Hz";
  }
}

TEST(Resynthesis, RunsTheResidualThroughEachFramesFilterAtOurRate) {
  // One frame with s[n] = e[n] + 0.9 s[n-1]: a step of residual settles at
  // ten times its height (a low-frequency level the resampler keeps).
  DiphoneRecording r;
  r.sample_rate = 16000;
  r.marks = {100.0, 1500.0};
  r.coefficients = {{0.9}, {0.9}};
  r.residual.assign(1600, 10.0);
  r.boundary = 1;
  DiphoneSpeech s = resynthesize(r, Resampler(16000, kSampleRate));
  ASSERT_NEAR(static_cast<double>(s.samples.size()), 1600 * kSampleRate / 16000, 1.0);
  ASSERT_EQ(s.marks.size(), 2u);
  EXPECT_NEAR(s.marks[1], 1500 * kSampleRate / 16000, 1e-6);
  EXPECT_EQ(s.boundary, 1);
  // Pre-emphasis keeps a share of a constant level: (1 - k) of it.
  double mid = s.samples[s.samples.size() / 2];
  EXPECT_GT(mid, 100.0 * 0.05);
  EXPECT_LT(mid, 100.0 * 0.5);
  for (std::size_t i = 400; i + 100 < s.samples.size(); ++i) ASSERT_NEAR(s.samples[i], mid, 0.05 * mid) << i;
}

}  // namespace
