// Loading the pack file (the size budget, file errors) and the load-time
// limit checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/alloc.h"
#include "tests/reply_pack/error_printer.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// The smallest pack that parses: all four top-level arrays present and empty.
constexpr const char* kMinimal = R"({"topics": [], "opposites": [], "actions": [], "mappings": []})";

// The ofstream is a temporary destroyed at the end of its statement, so the bytes are flushed and
// the file closed before the path is returned.
std::string writeTemp(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Pads with spaces, which JSON allows after the object, to exactly `size` bytes; `size` must be at
// least the length of kMinimal.
std::string padded(std::size_t size) {
  std::string s = kMinimal;
  s.append(size - s.size(), ' ');
  return s;
}

// The budget is 1048576 bytes (1 MiB). A file of 1048575 bytes loads, and one of exactly 1048576
// or of 3 << 20 (3 MiB) is refused as StreamTooLong.
TEST(LoadSpeechPackFile, ReadsUpToOneByteBelowTheBudget) {
  CheckingAllocator mem;
  {
    auto largest = loadSpeechPackFile(writeTemp("pack_1048575.json", padded(1048575)).c_str(), &mem);
    EXPECT_TRUE(largest.ok()) << errorName(largest.error());
    auto too_big = loadSpeechPackFile(writeTemp("pack_1048576.json", padded(1048576)).c_str(), &mem);
    EXPECT_EQ(too_big.error(), Error::StreamTooLong);
    auto far_too_big = loadSpeechPackFile(writeTemp("pack_3m.json", padded(3 << 20)).c_str(), &mem);
    EXPECT_EQ(far_too_big.error(), Error::StreamTooLong);
  }
  EXPECT_EQ(mem.liveCount(), 0u);
}

// A missing file is FileNotFound, an empty file reads and then fails to parse as
// UnexpectedEndOfInput, and a directory path is ReadFailed.
TEST(LoadSpeechPackFile, ReportsFileErrors) {
  EXPECT_EQ(loadSpeechPackFile((testing::TempDir() + "/no_such_pack.json").c_str(), &gpa()).error(),
            Error::FileNotFound);
  EXPECT_EQ(loadSpeechPackFile(writeTemp("empty_pack.json", "").c_str(), &gpa()).error(),
            Error::UnexpectedEndOfInput);
  EXPECT_EQ(loadSpeechPackFile(testing::TempDir().c_str(), &gpa()).error(), Error::ReadFailed);
}

// A pack that passes the checks; `mappings` and `topics` vary per case.
std::string checkedPack(const std::string& mappings, const std::string& topics = R"("T")",
                        const std::string& intro = R"("HELLO ~")") {
  // The intro-accept action carries the caller's intro texts; every other listed tag gets an
  // action with one text "X", which together make a pack the checks accept.
  std::string actions = R"({"rank": 0, "keywords": ["<intro:accept>"], "reassemblies": [)" + intro + "]}";
  for (const char* tag : {"<timed-out>", "<enter>", "<age:young>", "<age:ok>", "<age:old>",
                          "<age:nonsense>", "<repeat>", "<repeat-2x>", "<too-short>", "<garbage>",
                          "<catch-all>"})
    actions += std::string(R"(, {"rank": 0, "keywords": [")") + tag + R"("], "reassemblies": ["X"]})";
  // `topics` defaults to one topic, "T", which is what lets a "#" in a reply text pass the checks.
  return R"({"topics": [)" + topics + R"(], "opposites": [], "actions": [)" + actions +
         R"(], "mappings": [)" + mappings + "]}";
}

// n reply texts as JSON array elements.
std::string texts(int n) {
  // For n = 3 this gives "I", "I", "I"; n must be at least 1.
  std::string s = R"("I")";
  for (int i = 1; i < n; ++i) s += R"(, "I")";
  return s;
}

// A parse error is returned as is. Otherwise the validation result is returned, which is
// Error::None for a pack that passes.
Error check(const std::string& json) {
  auto r = parseSpeechPack(json, &gpa());
  if (!r.ok()) return r.error();
  return validateSpeechPack(*r).error();
}

// The limits tested: roundRobin must be below the number of reassemblies (1 of 2 passes, 2 of 2
// fails), keywords may be up to 128 bytes, intro texts up to 30, every required tag must be
// present with texts, and "#" needs topics. A mapping with keywords but no texts is refused, while
// one with neither is accepted.
TEST(ValidateSpeechPack, RefusesPacksThatWouldBreakTheBrains) {
  const std::string long_kw(129, 'k');
  const std::string max_kw(128, 'k');
  struct Case {
    const char* name;
    std::string json;
    Error error;
  } cases[] = {
      {"a good pack", checkedPack(R"({"rank": 1, "keywords": ["a"], "reassemblies": ["A #"]})"), Error::None},
      {"mapping with no reassemblies", checkedPack(R"({"rank": 1, "keywords": ["a"], "reassemblies": []})"),
       Error::InvalidSpeechPack},
      {"cursor at the count",
       checkedPack(R"({"rank": 1, "roundRobin": 2, "keywords": ["a"], "reassemblies": ["A", "B"]})"),
       Error::InvalidSpeechPack},
      {"cursor below the count",
       checkedPack(R"({"rank": 1, "roundRobin": 1, "keywords": ["a"], "reassemblies": ["A", "B"]})"),
       Error::None},
      {"entry nothing can pick", checkedPack(R"({"rank": 1, "keywords": [], "reassemblies": []})"),
       Error::None},
      {"keyword of 129 bytes",
       checkedPack(R"({"rank": 1, "keywords": [")" + long_kw + R"("], "reassemblies": ["A"]})"),
       Error::InvalidSpeechPack},
      {"keyword of 128 bytes",
       checkedPack(R"({"rank": 1, "keywords": [")" + max_kw + R"("], "reassemblies": ["A"]})"), Error::None},
      {"# without topics", checkedPack(R"({"rank": 1, "keywords": ["a"], "reassemblies": ["A #"]})", ""),
       Error::InvalidSpeechPack},
      {"tag with no texts", checkedPack(R"({"rank": 1, "keywords": ["<garbage>"], "reassemblies": []})"),
       Error::InvalidSpeechPack},
      {"tag missing", checkedPack("").replace(checkedPack("").find("<enter>"), 7, "<entre>"),
       Error::InvalidSpeechPack},
      {"intro of 30 texts", checkedPack("", R"("T")", texts(30)), Error::None},
      {"intro of 31 texts", checkedPack("", R"("T")", texts(31)),
       Error::InvalidSpeechPack},
  };
  for (const auto& c : cases) {
    // stderr is captured so each refusal can be checked for its "speech pack: " log line.
    testing::internal::CaptureStderr();
    Error got = check(c.json);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.error) << c.name;
    if (c.error == Error::InvalidSpeechPack) {
      EXPECT_NE(log.find("speech pack: "), std::string::npos) << c.name;
    }
  }
}

// The log counts entries from zero, so the second mapping is "entry 1", named by its first
// keyword.
TEST(ValidateSpeechPack, LogNamesTheEntry) {
  testing::internal::CaptureStderr();
  Error got = check(checkedPack(R"({"rank": 1, "keywords": ["x"], "reassemblies": ["A"]},
                                  {"rank": 1, "roundRobin": 3, "keywords": ["bad one"], "reassemblies": ["A"]})"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, Error::InvalidSpeechPack);
  EXPECT_NE(log.find("mappings entry 1 (\"bad one\")"), std::string::npos) << log;
}

}  // namespace
}  // namespace zv
