// engineSay hands each piece's samples over as soon as the piece is done and
// gives back a buffer cut to the samples' size. These tests hold that path
// against playing the same pieces into one list, and check the allocator's
// shrinking on its own.
#include <gtest/gtest.h>
#include <synth.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/src/backend.h"
#include "synth/src/driver.h"
#include "synth/src/engine_alloc.h"
#include "synth/src/engine_text.h"
#include "synth/src/front_machine.h"

namespace {

// A plain-mode engine's pipeline with every piece appended to one sample list
// and converted at the end: the simplest form of what engineSay must give.
std::vector<std::int16_t> sayIntoOneList(const std::vector<std::string>& texts) {
  auto front = std::make_unique<FrontEndMachine>();
  auto back = std::make_unique<BackEndMachine>();
  initFrontEnd(*front, 1);
  const auto& image = dataImage();
  backEndInit(back.get(), &builtinVoice(), image.data(), image.size());
  applyFrontSettings(*front, 0, 0, 5, 5, 5);
  const SynthAllocator* allocator = libraryAllocator();
  std::vector<std::int16_t> all;
  for (const std::string& text : texts) {
    ByteList spaced;
    EXPECT_TRUE(spaceSentences(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), spaced));
    SampleList samples;
    SayContext context{back.get(), allocator, &samples};
    TextChunker chunker{{spaced.data, spaced.size}, 0, kPlainChunkLength};
    TextSpan chunk;
    while (nextChunk(chunker, &chunk)) {
      EXPECT_EQ(speakChunk(*front, chunk.bytes, static_cast<std::uint16_t>(chunk.length),
                           PieceCallback{&context, synthesizeWithRetry}),
                SynthError::ok);
    }
    std::vector<std::int16_t> converted(samples.size);
    toSigned16(samples.data, samples.size, converted.data());
    all.insert(all.end(), converted.begin(), converted.end());
    sampleListFree(&samples, allocator);
    byteListFree(spaced);
  }
  return all;
}

std::vector<std::int16_t> sayWithEngine(const std::vector<std::string>& texts) {
  Engine* engine = engineCreate(SYNTH_MODE_PLAIN);
  std::vector<std::int16_t> all;
  for (const std::string& text : texts) {
    std::int16_t* samples = nullptr;
    std::uint64_t count = 0;
    EXPECT_EQ(engineSay(engine, text.data(), text.size(), &samples, &count, nullptr), SYNTH_OK);
    all.insert(all.end(), samples, samples + count);
    engineFreeSamples(samples, count);
  }
  engineDestroy(engine);
  return all;
}

TEST(SayOutput, PiecesHandedOverOneByOneEqualOneList) {
  const std::vector<std::vector<std::string>> cases = {
      // Many pieces, and far more samples than the text's length suggests:
      // the output grows several times while earlier pieces are in it.
      {"<<D5>> <<F>> female <<D99>> pause <<M>> male <<D99>> and <<D99>> done."},
      // Several calls on one engine: the back end's state carries over.
      {"Hello there.", "How do you feel about your mother?", "<<P2 S7>> 12,345 apples!"},
      // A short pause only, and a text that plays nothing at all.
      {"<<D1>>", "   "},
  };
  for (const auto& texts : cases) {
    std::vector<std::int16_t> expected = sayIntoOneList(texts);
    EXPECT_FALSE(expected.empty()) << texts.front();
    EXPECT_EQ(sayWithEngine(texts), expected) << texts.front();
  }
}

TEST(SayOutput, OutOfMemoryWhileTheOutputGrowsLeavesNothing) {
  Engine* engine = engineCreate(SYNTH_MODE_PLAIN);
  const std::string text = "<<D99>> a <<D99>> b <<D99>> c";
  int failures = 0;
  for (int allowed = 0; allowed < 400; ++allowed) {
    std::int64_t before = libraryLiveBytes();
    std::int16_t* samples = nullptr;
    std::uint64_t count = 777;
    libraryFailAfter(allowed);
    std::int32_t status = engineSay(engine, text.data(), text.size(), &samples, &count, nullptr);
    libraryFailAfter(-1);
    if (status == SYNTH_OK) {
      EXPECT_GT(count, 3u * 80000u);  // three pauses of 9.9 s
      engineFreeSamples(samples, count);
      break;
    }
    ++failures;
    EXPECT_EQ(status, SYNTH_OUT_OF_MEMORY) << allowed;
    EXPECT_EQ(samples, nullptr) << allowed;
    EXPECT_EQ(count, 777u) << allowed;
    EXPECT_EQ(libraryLiveBytes(), before) << allowed;
  }
  EXPECT_GT(failures, 3);
  engineDestroy(engine);
}

TEST(LibraryShrink, KeepsContentsAndAccountsForTheBytes) {
  struct Case {
    std::size_t size, new_size;
  };
  // Large to large (pages given back), large to small (moved to the heap),
  // small to small, and sizes that do not shrink.
  const Case cases[] = {{4'000'000, 300'000}, {4'000'000, 3'999'999}, {200'000, 1000},
                        {200'000, 65536},     {5000, 17},             {5000, 5000},
                        {70'000, 70'000}};
  for (const Case& c : cases) {
    std::int64_t before = libraryLiveBytes();
    auto* block = static_cast<std::uint8_t*>(libraryAllocate(c.size));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < c.size; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto* shrunk = static_cast<std::uint8_t*>(libraryShrink(block, c.size, c.new_size));
    ASSERT_NE(shrunk, nullptr) << c.size << " -> " << c.new_size;
    EXPECT_EQ(libraryLiveBytes(), before + static_cast<std::int64_t>(c.new_size)) << c.size << " -> " << c.new_size;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.new_size; ++i) wrong += shrunk[i] != static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(wrong, 0u) << c.size << " -> " << c.new_size;
    libraryRelease(shrunk, c.new_size);
    EXPECT_EQ(libraryLiveBytes(), before);
  }
}

TEST(LibraryShrink, FailedMoveLeavesTheBlockAsItWas) {
  std::int64_t before = libraryLiveBytes();
  auto* block = static_cast<std::uint8_t*>(libraryAllocate(300'000));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5C, 300'000);
  libraryFailAfter(0);
  void* shrunk = libraryShrink(block, 300'000, 100);
  libraryFailAfter(-1);
  EXPECT_EQ(shrunk, nullptr);
  EXPECT_EQ(libraryLiveBytes(), before + 300'000);
  EXPECT_EQ(block[0], 0x5C);
  EXPECT_EQ(block[299'999], 0x5C);
  libraryRelease(block, 300'000);
  EXPECT_EQ(libraryLiveBytes(), before);
}

TEST(LibraryPrefault, KeepsWhatIsWrittenAndCoversTheRange) {
  struct Case {
    std::size_t size, from, to;
  };
  // A heap block (nothing to do), a mapped block from its start, and a range
  // ending inside the last large page of a block.
  const Case cases[] = {{5000, 0, 5000}, {6'000'000, 0, 100}, {6'000'000, 3'000'000, 5'999'000}};
  for (const Case& c : cases) {
    auto* block = static_cast<std::uint8_t*>(libraryAllocate(c.size));
    ASSERT_NE(block, nullptr);
    block[0] = 0x11;
    block[c.from] = 0x22;
    std::size_t ready = libraryPrefault(block, c.size, c.from, c.to);
    EXPECT_GE(ready, c.to) << c.size;
    EXPECT_LE(ready, c.size) << c.size;
    EXPECT_EQ(block[c.from], 0x22) << c.size;
    if (c.from > 0) {
      EXPECT_EQ(block[0], 0x11) << c.size;
    }
    // Every byte of the readied range can be written.
    std::memset(block + c.from, 0x33, ready - c.from);
    EXPECT_EQ(block[ready - 1], 0x33) << c.size;
    libraryRelease(block, c.size);
  }
}

}  // namespace
