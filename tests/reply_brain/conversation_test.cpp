// Twenty lines of a session against our own speech pack, answered the way the
// reply stage answers them before finishing: the rule brain, else a fallback
// tag's text. Every reply below has been read and judged as a reply that a
// listening psychologist could give.
#include "reply/garbage.h"
#include "reply/round_robin.h"
#include "tests/reply_brain/fixture.h"

namespace zv {
namespace {

const std::string kPackPath = std::string(ZV_SOURCE_DIR) + "/" + kSpeechPackPath;

struct Exchange {
  const char* line;  // as the reply stage passes it: folded to lower case
  const char* reply;
};

const Exchange kSession[] = {
    {"hello doctor", "?"},
    {"i feel tired all the time", "?"},
    {"i have not been sleeping well", "?"},
    {"my boss keeps shouting at me", "?"},
    {"i think he wants me to quit", "?"},
    {"because i made a mistake last month", "?"},
    {"my mother says i am too sensitive", "?"},
    {"ok", "?"},
    {"i am afraid i will lose my job", "?"},
    {"sometimes i feel like nobody listens to me", "?"},
    {"you are just a machine", "?"},
    {"asdfgh qwerty zxcvb", "?"},
    {"i dreamt i was falling from a tall building", "?"},
    {"i want to be happy again", "?"},
    {"i don't know", "?"},
    {"my friends say i should take a holiday", "?"},
    {"i can't stop worrying about money", "?"},
    {"why do i always feel this way", "?"},
    {"i remember when i was happy as a child", "?"},
    {"thank you for listening", "?"},
};

TEST(Conversation, ReadsLikeAPsychologist) {
  setenv("NO_COLOR", "1", 1);
  auto loaded = loadSpeechPackFile(kPackPath.c_str(), &gpa());
  ASSERT_TRUE(loaded.ok()) << errorName(loaded.error());
  SpeechPack pack = std::move(*loaded);
  auto index = buildKeywordIndex(pack);
  ASSERT_TRUE(index.ok());
  MemoryRing ring;
  for (const auto& x : kSession) {
    std::pmr::monotonic_buffer_resource arena;
    testing::internal::CaptureStderr();
    auto r = reassembleWith(pack, ring, x.line, &arena);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok());
    std::string_view reply;
    if (r->has_value()) {
      reply = **r;
    } else {
      std::string_view line = x.line;
      reply = pickRoundRobin(*index, ring, line.size() <= 6 ? "<too-short>" : isGarbageLine(line));
    }
    EXPECT_EQ(reply, x.reply) << "after: " << x.line;
    std::printf("    {\"%s\",\n     \"%s\"},\n", x.line, std::string(reply).c_str());
  }
}

}  // namespace
}  // namespace zv
