// The program-wide conventions: error names, exit statuses, log lines, the
// checking allocator and the reply arena.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "core/log.h"

namespace zv {
namespace {

TEST(Errors, NamesAreTheWrittenNames) {
  struct Case {
    Error e;
    const char* name;
  } cases[] = {
      {Error::None, "None"},
      {Error::OutOfMemory, "OutOfMemory"},
      {Error::FileNotFound, "FileNotFound"},
      {Error::ZorvathSayFailed, "ZorvathSayFailed"},
      {Error::BracketsTooComplex, "BracketsTooComplex"},
      {Error::StreamTooLong, "StreamTooLong"},
      {Error::LoadFont, "LoadFont"},
  };
  // Each name is the enumerator's own spelling.
  for (const Case& c : cases) EXPECT_STREQ(errorName(c.e), c.name);
}

TEST(Errors, ResultCarriesValueOrError) {
  Result<int> good = 7;
  Result<int> bad = Error::Overflow;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  EXPECT_EQ(good.error(), Error::None);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), Error::Overflow);

  auto twice = [](Result<int> r) -> Result<int> {
    // ZV_TRY returns the error from the enclosing lambda when r has failed, so the doubling runs
    // only on a value. 7 becomes 14, while Overflow passes through unchanged.
    ZV_TRY(r);
    return *r * 2;
  };
  EXPECT_EQ(*twice(good), 14);
  EXPECT_EQ(twice(bad).error(), Error::Overflow);
}

TEST(ErrorsDeathTest, EntryErrorPrintsNameAndExitsWithOne) {
  // The pattern is anchored at both ends, so standard error must hold exactly this one line before
  // the exit with status 1.
  EXPECT_EXIT(exitWithError(Error::FileNotFound), testing::ExitedWithCode(1),
              "^error: FileNotFound\n$");
}

TEST(ErrorsDeathTest, InvariantFailureExitsWithThreeAndTrace) {
  // Anchored only at the start, because more output follows the message.
  EXPECT_EXIT(fatal("index out of bounds"), testing::ExitedWithCode(3),
              "^fatal: index out of bounds\n");
}

TEST(Log, FormatsPlainAndColouredLines) {
  EXPECT_EQ(formatLogLine(LogLevel::error, "sayLetter: ZorvathSayFailed", false),
            "error: sayLetter: ZorvathSayFailed\n");
  EXPECT_EQ(formatLogLine(LogLevel::info, "reassemble => X", false), "info: reassemble => X\n");
  // With colour on, the level word is bold red for error or bold green for info. The colon is dim
  // and bold, and attributes are reset before the message.
  EXPECT_EQ(formatLogLine(LogLevel::error, "m", true),
            "\x1b[31m\x1b[1merror\x1b[0m\x1b[2m\x1b[1m: \x1b[0mm\n");
  EXPECT_EQ(formatLogLine(LogLevel::info, "m", true),
            "\x1b[32m\x1b[1minfo\x1b[0m\x1b[2m\x1b[1m: \x1b[0mm\n");
}

// The colour choice reads the environment each time; run each case in a
// child so the variables do not leak between tests.
TEST(LogDeathTest, EnvironmentDecidesColour) {
  auto colourWith = [](const char* noColor, const char* force) {
    unsetenv("NO_COLOR");
    unsetenv("CLICOLOR_FORCE");
    if (noColor) setenv("NO_COLOR", noColor, 1);
    if (force) setenv("CLICOLOR_FORCE", force, 1);
    // The exit status carries the answer out of the child: 10 means colour, 11 means none. The
    // cases show NO_COLOR winning over CLICOLOR_FORCE, which alone turns colour on.
    std::exit(stderrWantsColor() ? 10 : 11);
  };
  // Under ctest standard error is not a terminal.
  EXPECT_EXIT(colourWith(nullptr, nullptr), testing::ExitedWithCode(11), "");
  EXPECT_EXIT(colourWith(nullptr, "1"), testing::ExitedWithCode(10), "");
  EXPECT_EXIT(colourWith("1", "1"), testing::ExitedWithCode(11), "");
  EXPECT_EXIT(colourWith("1", nullptr), testing::ExitedWithCode(11), "");
}

TEST(Log, ConcurrentWritersNeverSplitALine) {
  const char* saved = std::getenv("NO_COLOR");
  // Plain lines have a known length: "info: " plus 200 letters is 206 bytes.
  setenv("NO_COLOR", "1", 1);
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      std::string msg(200, static_cast<char>('a' + t));
      for (int i = 0; i < 50; ++i) logInfo(msg);
    });
  }
  for (auto& th : threads) th.join();
  std::string out = testing::internal::GetCapturedStderr();
  if (saved == nullptr) unsetenv("NO_COLOR");

  std::size_t lines = 0, pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(pos, end - pos);
    ASSERT_EQ(line.size(), 206u) << line;
    ASSERT_EQ(line.substr(0, 6), "info: ");
    // Every byte after the prefix must equal the first letter, so two threads' writes interleaved
    // in one line fail here. Eight threads times 50 messages gives the 400 lines counted below.
    EXPECT_EQ(line.find_first_not_of(line[6], 6), std::string::npos) << "mixed line: " << line;
    ++lines;
    pos = end + 1;
  }
  EXPECT_EQ(lines, 400u);
}

TEST(CheckingAllocator, CountsLiveAllocations) {
  CheckingAllocator a;
  void* p = a.allocate(24, 8);
  void* q = a.allocate(100, 64);
  EXPECT_EQ(a.liveCount(), 2u);
  // Live bytes sum the requested sizes: 24 + 100 = 124.
  EXPECT_EQ(a.liveBytes(), 124u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 64, 0u);
  a.deallocate(p, 24, 8);
  a.deallocate(q, 100, 64);
  EXPECT_EQ(a.liveCount(), 0u);
}

TEST(CheckingAllocatorDeathTest, DoubleFreeIsFatal) {
  EXPECT_EXIT(
      {
        CheckingAllocator a;
        void* p = a.allocate(16, 8);
        a.deallocate(p, 16, 8);
        a.deallocate(p, 16, 8);
      },
      testing::ExitedWithCode(3), "fatal: double free detected at 0x");
}

TEST(CheckingAllocatorDeathTest, MismatchedFreeIsFatal) {
  EXPECT_EXIT(
      {
        CheckingAllocator a;
        void* p = a.allocate(16, 8);
        a.deallocate(p, 32, 8);
      },
      testing::ExitedWithCode(3),
      "fatal: mismatched free at 0x[0-9a-f]+: allocated 16 bytes aligned 16, freed 32 bytes aligned 16");
  // The recorded alignment is reported as 16 for a request of 8, but as 64 for a request of 64.
  EXPECT_EXIT(
      {
        CheckingAllocator a;
        void* p = a.allocate(16, 64);
        a.deallocate(p, 16, 32);
      },
      testing::ExitedWithCode(3), "allocated 16 bytes aligned 64, freed 16 bytes aligned 32");
}

TEST(CheckingAllocatorDeathTest, LeakCheckReportsEachLeakThenEnds) {
  // Leaks are listed in either order, so each size matches 40 or 7. leakCheck then ends the
  // process with status 3, and exit(0) is not reached.
  EXPECT_EXIT(
      {
        CheckingAllocator a;
        (void)a.allocate(40, 8);
        (void)a.allocate(7, 8);
        a.leakCheck();
        std::exit(0);
      },
      testing::ExitedWithCode(3),
      "error: memory leaked: (40|7) bytes at 0x[0-9a-f]+\nerror: memory leaked: (40|7) bytes at "
      "0x[0-9a-f]+\nfatal: LEAK'S WERE FOUND!");
}

TEST(CheckingAllocator, CleanLeakCheckSaysNothing) {
  CheckingAllocator a;
  a.deallocate(a.allocate(8, 8), 8, 8);
  testing::internal::CaptureStderr();
  a.leakCheck();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Arena, ResetKeepsCapacityAndReusesIt) {
  CheckingAllocator up;
  {
    Arena arena(&up);
    for (int i = 0; i < 100; ++i) (void)arena.allocate(300, 8);
    std::size_t cap = arena.capacity();
    std::size_t blocks = up.liveCount();
    EXPECT_GE(cap, 30000u);
    arena.reset();
    EXPECT_EQ(arena.capacity(), cap);
    EXPECT_EQ(arena.used(), 0u);
    for (int i = 0; i < 100; ++i) (void)arena.allocate(300, 8);
    // Reset keeps the chunks, so 100 allocations of 300 bytes fit again without new upstream
    // blocks. The checking allocator's live count shows this.
    EXPECT_EQ(up.liveCount(), blocks) << "refilling after reset must not take new chunks";
    EXPECT_EQ(arena.capacity(), cap);
  }
  EXPECT_EQ(up.liveCount(), 0u) << "the arena gives its chunks back when it ends";
}

TEST(Arena, HonoursAlignmentAndLargeRequests) {
  CheckingAllocator up;
  Arena arena(&up);
  (void)arena.allocate(3, 1);
  void* p = arena.allocate(64, 64);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  void* big = arena.allocate(1 << 20, 16);
  // Writing the whole megabyte checks that a request larger than the earlier allocations gets a
  // full block.
  std::memset(big, 0xAB, 1 << 20);
  EXPECT_GE(arena.capacity(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace zv
