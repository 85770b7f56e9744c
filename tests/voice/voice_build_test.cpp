// The generator: its output is the voice the library is built with, its
// coding is lossless, its runs repeat exactly, and the voice plays through
// the back end at every pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "synth/codec/wave_code.h"
#include "synth/src/backend.h"
#include "synth/src/voice_tables.h"
#include "tools/voicegen/phoneme_table.h"
#include "tools/voicegen/voice_build.h"

namespace {

const VoiceImage& image() {
  static const VoiceImage built = buildVoice(ZV_DIPHONE_DATABASE);
  return built;
}

TEST(VoiceBuild, BuildsWithoutError) { EXPECT_EQ(image().error, ""); }

TEST(VoiceBuild, LibraryVoiceIsWhatTheGeneratorBuilds) {
  const VoiceTables& v = builtinVoice();
  const VoiceImage& im = image();
  ASSERT_EQ(im.transition_segments.size(), static_cast<std::size_t>(kSegmentTableSize));
  EXPECT_TRUE(std::equal(im.transition_segments.begin(), im.transition_segments.end(), v.transition_segments));
  EXPECT_TRUE(std::equal(im.steady_segments.begin(), im.steady_segments.end(), v.steady_segments));
  ASSERT_EQ(im.segment_descriptors.size(), v.segment_descriptors_size);
  EXPECT_TRUE(std::equal(im.segment_descriptors.begin(), im.segment_descriptors.end(), v.segment_descriptors));
  ASSERT_EQ(im.waveform_data.size(), v.waveform_data_size);
  EXPECT_TRUE(std::equal(im.waveform_data.begin(), im.waveform_data.end(), v.waveform_data));
  for (int row = 0; row < kVolumeRows; ++row)
    EXPECT_TRUE(std::equal(im.volume_tables[row].begin(), im.volume_tables[row].end(), v.volume_tables[row]));
}

TEST(VoiceBuild, DecodingEveryPeriodGivesTheRenderedSamples) {
  const VoiceImage& im = image();
  ASSERT_FALSE(im.periods.empty());
  for (const RenderedPeriod& p : im.periods) {
    std::vector<std::uint8_t> out(p.samples.size());
    decodePeriod(im.waveform_data.data(), im.waveform_data.size(), p.offset, out.size(), out.data());
    ASSERT_EQ(out, p.samples) << "period at " << p.offset;
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VoiceBuild, TwoRunsOfTheGeneratorWriteIdenticalBytes) {
  std::string dir = testing::TempDir();
  std::string first = dir + "voice_run1.cpp", second = dir + "voice_run2.cpp";
  for (const std::string& out : {first, second}) {
    std::string cmd = std::string(ZV_VOICEGEN_PATH) + " " + ZV_DIPHONE_DATABASE + " " + out + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::string a = readFile(first), b = readFile(second);
  EXPECT_GT(a.size(), 100000u);
  EXPECT_TRUE(a == b);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST(VoiceBuild, PhonemeTableIsInCodeOrder) {
  // The table is indexed by phoneme code: each name must parse to its own code.
  for (int code = 1; code <= kPhonemeCount; ++code) {
    const char* name = phonemeEntry(code).name;
    PhonemeParse parse;
    parsePhonemeText(name, static_cast<int>(std::strlen(name)), &parse);
    ASSERT_FALSE(parse.abandoned) << name;
    ASSERT_EQ(parse.count, 1) << name;
    EXPECT_EQ(parse.codes[0], code) << name;
  }
}

void* allocate(void*, std::size_t size) { return std::malloc(size); }
void release(void*, void* block, std::size_t) { std::free(block); }

// Plays one piece with a plain run of the back end (no guarded retry).
struct Player {
  SynthAllocator allocator{allocate, release, nullptr};
  std::unique_ptr<BackEndMachine> machine = std::make_unique<BackEndMachine>();
  SampleList samples;

  Player() { backEndInit(machine.get(), &builtinVoice(), nullptr, 0); }
  ~Player() { sampleListFree(&samples, &allocator); }
  SynthError play(const std::string& text, int pitch) {
    sampleListTruncate(&samples, 0);
    return synthesizePhonemes(machine.get(), &allocator, &samples, text.data(), static_cast<int>(text.size()), 0,
                              static_cast<std::int16_t>(pitch), 5, 5);
  }
};

// Samples louder than the quiet floor that the voice's silences carry.
std::size_t soundingSamples(const SampleList& samples) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < samples.size; ++i) n += std::abs(samples.data[i] - 128) > 1;
  return n;
}

TEST(VoiceBuild, EveryPairPlaysAtTheLowestAndHighestPitch) {
  // The contour's digit 9 at pitch 9 is the highest level the front end
  // writes by itself, 0 at pitch 0 the lowest: every pair must sound at both.
  // Two digits in a row ("99", from pitch commands) reach one level further,
  // where voiced periods are shortened the most: no pair may run away there
  // (a zero period length would).
  Player player;
  for (int a = 1; a <= kPhonemeCount; ++a)
    for (int b = 1; b <= kPhonemeCount; ++b) {
      std::string pair = std::string(phonemeEntry(a).name) + phonemeEntry(b).name;
      for (auto [prefix, pitch] : {std::pair{"9", 9}, std::pair{"0", 0}}) {
        ASSERT_EQ(player.play(prefix + pair, pitch), SynthError::ok) << prefix << pair;
        ASSERT_GT(soundingSamples(player.samples), 8u) << prefix << pair;
      }
      ASSERT_EQ(player.play("99" + pair, 9), SynthError::ok) << "99" << pair;
    }
}

struct DecodedPeriod {
  bool voiced;
  std::vector<int> samples;  // around 0
};

// The periods of one segment list of the built voice, decoded.
std::vector<DecodedPeriod> segmentPeriods(const std::vector<std::uint16_t>& table, int from, int to) {
  const VoiceImage& im = image();
  std::size_t at = table[static_cast<std::size_t>(from * kSegmentCodes + to)];
  std::vector<DecodedPeriod> out;
  while (im.segment_descriptors[at + 1] != kDescriptorEnd) {
    const std::uint8_t* d = &im.segment_descriptors[at];
    std::size_t offset = static_cast<std::size_t>(d[0]) << 16 | static_cast<std::size_t>(d[3]) << 8 | d[2];
    std::uint8_t samples[256];
    decodePeriod(im.waveform_data.data(), im.waveform_data.size(), offset, d[5], samples);
    out.push_back({(d[4] & 0x80) != 0, std::vector<int>(samples, samples + d[5])});
    for (int& v : out.back().samples) v -= 128;
    at += kDescriptorSize;
  }
  return out;
}

double level(const std::vector<DecodedPeriod>& periods) {
  double energy = 0.0;
  std::size_t count = 0;
  for (const DecodedPeriod& p : periods) {
    for (int v : p.samples) energy += double(v) * v;
    count += p.samples.size();
  }
  return count ? std::sqrt(energy / static_cast<double>(count)) : 0.0;
}

// RMS of the periods of the steady segment of `code` after t (the middle
// of the phone), in 8-bit steps.
constexpr int kT = 13;
double bodyLevel(int code) { return level(segmentPeriods(image().steady_segments, kT, code)); }

const std::vector<int> kVowels = {1, 3, 4, 5, 6, 7, 8, 9, 10, 37, 38, 39, 40, 41, 42, 43};  // IH..AO, AY..ER

TEST(VoiceBuild, PhonesKeepLevelsThatTheEightBitsCarry) {
  // Recorded as they were, IY came out at a third of AA's level, a few steps
  // above the coding's, and SH louder than any vowel.
  double quietest = 1e9, loudest = 0.0;
  for (int v : kVowels) {
    quietest = std::min(quietest, bodyLevel(v));
    loudest = std::max(loudest, bodyLevel(v));
  }
  EXPECT_GE(quietest, 12.0);
  EXPECT_GE(quietest, 0.6 * loudest);
  // Fricatives (f TH s SH v DH z ZH) and h: clear of the steps, below the vowels.
  for (int c : {21, 22, 23, 24, 25, 26, 27, 28, 34}) {
    EXPECT_GE(bodyLevel(c), 3.0) << phonemeEntry(c).name;
    EXPECT_LT(bodyLevel(c), 0.75 * quietest) << phonemeEntry(c).name;
  }
}

TEST(VoiceBuild, VowelsKeepTheirLevelFromTransitionIntoTheSteadyPart) {
  // A vowel's transition out of a consonant and its steady part come from
  // different recordings; their levels must meet. The IY of "she" fell by
  // 11 dB from the end of SH-IY into the steady IY and rose again after it,
  // and half of all such joints differed by more than half again. A few
  // remain, where the vowel has barely begun when its transition ends (the
  // aspiration after p, the short AX).
  int pairs = 0, apart = 0;
  for (int v : kVowels) {
    double body = bodyLevel(v);
    for (int c = 11; c <= 36; ++c) {  // p .. w, the consonants
      std::vector<DecodedPeriod> t = segmentPeriods(image().transition_segments, c, v);
      ASSERT_FALSE(t.empty());
      double end = level({t.back()});
      ++pairs;
      apart += std::max(end, body) > 1.5 * std::min(end, body);
    }
  }
  EXPECT_LT(apart, pairs / 10) << apart << " of " << pairs << " joints differ by more than 1.5 times";
}

TEST(VoiceBuild, VoicedPeriodsBeginWithTheirPulse) {
  // A lower pitch holds a period's last sample: a period that ends in the
  // next pulse parts that pulse from its own ringing.
  int periods = 0, late = 0;
  for (int v : kVowels)
    for (int c = 1; c <= kPhonemeCount; ++c)
      for (const DecodedPeriod& p : segmentPeriods(image().transition_segments, c, v)) {
        if (!p.voiced) continue;
        std::size_t loudest = 0;
        for (std::size_t i = 0; i < p.samples.size(); ++i)
          if (std::abs(p.samples[i]) > std::abs(p.samples[loudest])) loudest = i;
        ++periods;
        late += loudest >= p.samples.size() * 3 / 4;
      }
  ASSERT_GT(periods, 1000);
  EXPECT_LT(late, periods / 15) << late << " of " << periods << " voiced periods peak in their last quarter";
}

TEST(VoiceBuild, StopClosureIsTheQuietFloorBetweenVowels) {
  // "AA p AA": the closure of p lies between the vowels as a run of the
  // floor (no sample more than a step from the centre), and the floor is not
  // digital silence: silence that comes and goes with the 8-bit noise of the
  // speech around it cost a recogniser words.
  Player player;
  ASSERT_EQ(player.play("AApAA", 5), SynthError::ok);
  std::size_t longest = 0, run = 0, end = 0;
  for (std::size_t i = 0; i < player.samples.size; ++i) {
    run = std::abs(player.samples.data[i] - 128) <= 1 ? run + 1 : 0;
    if (run > longest) longest = run, end = i + 1;
  }
  ASSERT_GE(longest, 300u);  // about 35 ms or more
  double energy = 0.0;
  for (std::size_t i = end - longest; i < end; ++i) energy += std::pow(player.samples.data[i] - 128, 2);
  double rms = std::sqrt(energy / static_cast<double>(longest));
  EXPECT_GT(rms, 0.2);
  EXPECT_LT(rms, 0.6);
}

TEST(VoiceBuild, PausePeriodsDoNotRepeatOneFloorPattern) {
  // A pattern repeated every period would be a faint hum at the period rate.
  std::vector<DecodedPeriod> pause = segmentPeriods(image().steady_segments, kT, 0);
  ASSERT_GE(pause.size(), 2u);
  for (std::size_t k = 1; k < pause.size(); ++k) EXPECT_NE(pause[k].samples, pause[0].samples) << k;
}

TEST(VoiceBuild, VowelPeriodsBeforeAFricativeAreVoiced) {
  // The periods of a vowel repeat one another. IY, whose strong second
  // formant crosses zero as often as noise, was taken for noise: its periods
  // kept their recorded level and a fixed length that no pitch could change.
  constexpr int kS = 23;
  int unvoiced = 0;
  for (int v : kVowels) {
    std::vector<DecodedPeriod> t = segmentPeriods(image().transition_segments, v, kS);
    ASSERT_GE(t.size(), 2u) << phonemeEntry(v).name;
    EXPECT_TRUE(t[0].voiced || t[1].voiced) << phonemeEntry(v).name;
    unvoiced += !t[0].voiced + !t[1].voiced;
  }
  EXPECT_LE(unvoiced, 2) << "of the first two periods of " << kVowels.size() << " vowels";
}

TEST(VoiceBuild, FricativeRunsIntoItsVowelWithoutAGap) {
  // The frication that the recordings put on the vowel's side of the
  // boundary once kept its recorded level while the fricative's own side
  // was raised: a dip to a third of the fricative that sounded like a stop's
  // closure ("said" heard as "tied"): 46 of the 64 joints dipped. Most of
  // those left are dips within the recordings of f and TH themselves.
  int pairs = 0, gaps = 0;
  for (int c : {21, 22, 23, 24}) {  // f TH s SH
    double body = bodyLevel(c);
    for (int v : kVowels) {
      double quietest = 1e9;
      for (const DecodedPeriod& p : segmentPeriods(image().transition_segments, c, v)) {
        if (p.voiced) break;
        quietest = std::min(quietest, level({p}));
      }
      ++pairs;
      gaps += quietest < 0.4 * body;
    }
  }
  EXPECT_LT(gaps, pairs / 2) << gaps << " of " << pairs << " fricative-vowel joints dip below 0.4 of the fricative";
}

}  // namespace
