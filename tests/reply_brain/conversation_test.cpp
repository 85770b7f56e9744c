// Twenty lines of a session against our own speech pack, answered the way the
// reply stage answers them before finishing: the rule brain, else a fallback
// tag's text. Every reply below has been read and judged as a reply that a
// listening psychologist could give.
#include "reply/garbage.h"
#include "reply/round_robin.h"
#include "tests/reply_brain/fixture.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
const std::string kPackPath = ZV_SPEECH_PACK;

struct Exchange {
  const char* line;  // as the reply stage passes it: folded to lower case
  const char* reply;
};

const Exchange kSession[] = {
    {"hello doctor",
     "HELLO, ~. HOW ARE YOU FEELING TODAY?"},
    {"i feel tired all the time",
     "HOW HAVE YOU BEEN SLEEPING?"},
    {"my boss keeps shouting at me",
     "TELL ME ABOUT YOUR WORK."},
    {"i think he wants me to quit",
     "DO YOU REALLY THINK HE WANTS YOU TO QUIT?"},
    {"because i made a mistake last month",
     "IS THAT THE REAL REASON?"},
    {"my mother says i am too sensitive",
     "TELL ME MORE ABOUT YOUR MOTHER."},
    {"hmm",
     "PLEASE SAY A LITTLE MORE."},
    {"the trains were late again this morning",
     "PLEASE GO ON."},
    {"i am afraid i will lose my job",
     "WHEN DID THIS FEAR BEGIN?"},
    {"sometimes i feel like nobody listens to me",
     "WHY DO YOU FEEL NOBODY LISTENS TO YOU?"},
    {"you are just a machine",
     "DO COMPUTERS WORRY YOU?"},
    {"asdfgh qwerty zxcvb",
     "I DO NOT UNDERSTAND THAT. PLEASE USE PLAIN WORDS."},
    {"i dreamt i was falling from a tall building",
     "REALLY, YOU WERE FALLING FROM A TALL BUILDING? WHAT DOES THAT DREAM SUGGEST TO YOU?"},
    {"i want to be happy again",
     "WHY DO YOU WANT TO BE HAPPY AGAIN?"},
    {"i don't know",
     "YOU DO NOT SEEM QUITE CERTAIN."},
    {"my friends say i should take a holiday",
     "TELL ME ABOUT YOUR FRIENDS."},
    {"i can't stop worrying about money",
     "HOW DO YOU FEEL ABOUT MONEY?"},
    {"why do i always feel this way",
     "I AM SORRY TO HEAR THAT YOU FEEL THIS WAY."},
    {"i remember when i was happy as a child",
     "DO YOU OFTEN THINK OF WHEN YOU WERE HAPPY AS A CHILD?"},
    {"thank you for listening",
     "YOU ARE WELCOME, ~."},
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
  }
  // The subjects it heard about, remembered in order for a later "@".
  const char* remembered[] = {"YOUR SLEEP", "YOUR WORK", "YOUR MOTHER", "YOUR FEARS",
                              "YOUR DREAMS", "YOUR FRIENDS", "MONEY", "YOUR SADNESS"};
  ASSERT_EQ(ring.count, std::size(remembered));
  for (std::size_t i = 0; i < ring.count; ++i) EXPECT_EQ(ring.slots[i], remembered[i]);
}

}  // namespace
}  // namespace zv
