// Small speech packs written inline for the brain tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory_resource>
#include <string>

#include "core/alloc.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"
#include "tests/reply_pack/error_printer.h"

namespace zv::test {

// A pack from its "mappings" (and optionally "actions" and "opposites")
// entries, given as JSON array contents.
inline SpeechPack makePack(const std::string& mappings, const std::string& actions = "",
                           const std::string& opposites = R"("I", "YOU", "ME", "YOU", "MY", "YOUR")") {
  std::string json = R"({"topics": ["WORK"], "opposites": [)" + opposites + R"(], "actions": [)" +
                     actions + R"(], "mappings": [)" + mappings + "]}";
  auto r = parseSpeechPack(json, &gpa());
  EXPECT_TRUE(r.ok()) << errorName(r.error()) << " in " << json;
  return r.ok() ? std::move(*r) : SpeechPack{};
}

// One mapping entry.
inline std::string entry(int rank, const std::string& keywords, const std::string& texts,
                         const std::string& memory = "") {
  std::string e = R"({"rank": )" + std::to_string(rank) + R"(, "keywords": [)" + keywords +
                  R"(], "reassemblies": [)" + texts + "]";
  if (!memory.empty()) e += R"(, "memory": )" + memory;
  return e + "}";
}

// Runs the rule brain on one line and keeps the log line it wrote.
struct Turn {
  Error error = Error::None;
  BrainReply reply;
  std::string log;
};

class BrainTest : public testing::Test {
 protected:
  void SetUp() override { setenv("NO_COLOR", "1", 1); }

  Turn say(SpeechPack& pack, const std::string& line) {
    testing::internal::CaptureStderr();
    auto r = reassembleWith(pack, ring, line, &arena);
    Turn t;
    t.log = testing::internal::GetCapturedStderr();
    if (r.ok())
      t.reply = *r;
    else
      t.error = r.error();
    return t;
  }
  // The reply text, or "<none>".
  std::string reply(SpeechPack& pack, const std::string& line) {
    Turn t = say(pack, line);
    EXPECT_EQ(t.error, Error::None);
    return t.reply ? std::string(*t.reply) : std::string("<none>");
  }

  MemoryRing ring;
  std::pmr::monotonic_buffer_resource arena;
};

}  // namespace zv::test
