// The rule brain: picking the keyword, the reply cursor, the echo with its
// word swaps, the memory ring and the log line.
#include <new>
#include <type_traits>

#include "reply/rule_brain.h"
#include "tests/reply_brain/fixture.h"

namespace zv {
namespace {

using test::entry;
using test::makePack;

class RuleBrain : public test::BrainTest {};

// Entries form runs of adjacent equal ranks; the first run with any hit answers, and within it the
// longest matched keyword wins, ties going to the earlier entry or keyword. Traced: in ranks 5 5
// 3, "alpha" wins in the first run although "a much longer keyword" also matches; in 5 3 5, "x"
// matches inside "xyz", so the first run answers "A".
TEST_F(RuleBrain, PicksFromTheFirstRunOfEqualRanksThatMatches) {
  struct Case {
    const char* name;
    std::string mappings;
    const char* line;
    const char* reply;
  } cases[] = {
      {"no mappings at all", "", "anything", "<none>"},
      {"ranks 5 5 3 5, hit in the third only",
       entry(5, R"("alpha")", R"("A")") + "," + entry(5, R"("beta")", R"("B")") + "," +
           entry(3, R"("gamma")", R"("C")") + "," + entry(5, R"("delta")", R"("D")"),
       "so gamma it is", "C"},
      {"ranks 5 5 3, hits in the first and the third",
       entry(5, R"("alpha")", R"("A")") + "," + entry(5, R"("beta")", R"("B")") + "," +
           entry(3, R"("a much longer keyword")", R"("C")"),
       "alpha and a much longer keyword", "A"},
      {"equal ranks apart are two runs",
       entry(5, R"("x")", R"("A")") + "," + entry(3, R"("nothing")", R"("B")") + "," +
           entry(5, R"("xyz")", R"("C")"),
       "xyz", "A"},
      {"a 6-byte keyword beats a 5-byte one found earlier",
       entry(1, R"("fives")", R"("FIVE")") + "," + entry(1, R"("sixsix")", R"("SIX")"),
       "fives and sixsix", "SIX"},
      {"equal lengths keep the earlier entry",
       entry(1, R"("first")", R"("ONE")") + "," + entry(1, R"("later")", R"("TWO")"),
       "later first", "ONE"},
      {"equal lengths keep the earlier keyword of one entry",
       entry(1, R"("bbb", "aaa")", R"("B")") + "," + entry(1, R"("aaa")", R"("A")"), "aaa bbb", "B"},
      {"a star counts in the length but not in the match",
       entry(1, R"("abc")", R"("PLAIN")") + "," + entry(1, R"("ab *")", R"("STAR")"), "abc ab", "STAR"},
      {"a lone star beats an empty keyword",
       entry(1, R"("")", R"("EMPTY")") + "," + entry(1, R"("*")", R"("STAR")"), "whatever", "STAR"},
      {"a lone star loses to a longer hit",
       entry(1, R"("*")", R"("STAR")") + "," + entry(1, R"("hi")", R"("HI")"), "hi there", "HI"},
      {"an empty keyword never wins", entry(1, R"("")", R"("EMPTY")"), "whatever", "<none>"},
      {"blanks in a keyword are part of it", entry(1, R"(" he ")", R"("HE")"), "the hen", "<none>"},
      {"the input's ends count as blanks", entry(1, R"(" he ")", R"("HE")"), "he", "HE"},
      {"keywords match in any case", entry(1, R"("MOTHER")", R"("M")"), "my mother", "M"},
      {"bytes above 127 match too", entry(1, R"("caf\u00e9 n")", R"("CAFE")"), "un caf\xc3\xa9 noir", "CAFE"},
      {"a one-byte keyword", entry(1, R"("q")", R"("Q")") + "," + entry(1, R"("z")", R"("Z")"), "a z b", "Z"},
      {"every pair of the keyword must be there", entry(1, R"("abcd")", R"("ABCD")"), "ab bc cd abd", "<none>"},
  };
  // A fresh pack per case keeps cursors apart. In the star case, "ab *" counts four bytes against
  // the three of "abc", so "STAR" wins on length.
  for (auto& c : cases) {
    SpeechPack pack = makePack(c.mappings);
    EXPECT_EQ(reply(pack, c.line), c.reply) << c.name;
  }
}

// A template without "*" comes back as the pack's own bytes, neither copied nor upper-cased, and
// writes no log line; the cursor moves on each reply, so after both templates it is back at 0.
TEST_F(RuleBrain, ReturnsATemplateWithoutStarAsStoredAndLogsNothing) {
  SpeechPack pack = makePack(entry(1, R"("hello")", R"("Hello There, #!", "")"));
  test::Turn t = say(pack, "hello");
  ASSERT_TRUE(t.reply.has_value());
  EXPECT_EQ(t.reply->data(), pack.mappings[0].reassemblies[0].data());  // the pack's own text
  EXPECT_EQ(*t.reply, "Hello There, #!");
  EXPECT_EQ(t.log, "");
  t = say(pack, "hello");
  ASSERT_TRUE(t.reply.has_value());
  EXPECT_EQ(*t.reply, "");  // an empty template is a reply too
  EXPECT_EQ(pack.mappings[0].roundRobin, 0u);
}

// A keyword that matches but leaves nothing to echo still moves the cursor: 0 to 1 on "tell me a",
// 1 to 2 on "tell me", then "THREE" and a wrap to "ONE".
TEST_F(RuleBrain, CursorWrapsAlsoOverCallsThatGaveNoReply) {
  SpeechPack pack = makePack(entry(1, R"("tell me *")", R"("ONE *", "TWO *", "THREE *")"));
  EXPECT_EQ(reply(pack, "tell me a"), "ONE A");
  EXPECT_EQ(reply(pack, "tell me"), "<none>");
  EXPECT_EQ(pack.mappings[0].roundRobin, 2u);
  EXPECT_EQ(reply(pack, "tell me c"), "THREE C");
  EXPECT_EQ(reply(pack, "tell me d"), "ONE D");
}

// Only a match writes the log: an echo of punctuation and blanks alone gives no reply and logs
// "null" while still moving the cursor.
TEST_F(RuleBrain, NothingToEchoGivesNoReplyAndLogsNull) {
  SpeechPack pack = makePack(entry(1, R"("tell me *")", R"("SAY *", "AGAIN *")"));
  test::Turn t = say(pack, "tell me ?!, ");
  EXPECT_FALSE(t.reply.has_value());
  EXPECT_EQ(t.log, "info: reassemble => input:tell me ?!, , reassembly:null\n");
  EXPECT_EQ(pack.mappings[0].roundRobin, 1u);
  t = say(pack, "no keyword here");
  EXPECT_FALSE(t.reply.has_value());
  EXPECT_EQ(t.log, "");
  EXPECT_EQ(pack.mappings[0].roundRobin, 1u);  // no match moves nothing
}

// Opposites are read as pairs, each swapping both ways, with the first pair in stored order
// deciding. The echo is upper-cased, runs of blanks shrink to one, punctuation inside it stays and
// punctuation at its end is dropped: "  i ,   you?! " echoes as "YOU , I".
TEST_F(RuleBrain, EchoSwapsPersonAndKeepsPunctuation) {
  struct Case {
    const char* name;
    std::string opposites;
    const char* line;
    const char* reply;
  } cases[] = {
      {"both directions, commas kept", R"("I", "YOU", "ME", "YOU", "MY", "YOUR")",
       "she says i hate you, and my dog!", "WHY DOES SHE SAY YOU HATE I, AND YOUR DOG?"},
      {"first pair in stored order wins", R"("ME", "YOU", "I", "YOU")", "she says you and me",
       "WHY DOES SHE SAY ME AND YOU?"},
      {"members are trimmed and matched in any case", R"(" My ", "your  ")", "she says MY cat",
       "WHY DOES SHE SAY YOUR CAT?"},
      {"an odd last element is ignored", R"("I", "YOU", "DOG")", "she says i dog",
       "WHY DOES SHE SAY YOU DOG?"},
      {"runs of blanks and punctuation-only words", R"("I", "YOU")", "she says  i ,   you?! ",
       "WHY DOES SHE SAY YOU , I?"},
      {"punctuation runs after a swapped word", R"("I", "YOU")", "she says you?! really",
       "WHY DOES SHE SAY I?! REALLY?"},
      {"tabs belong to the word", R"("I", "YOU")", "she says i\tyou", "WHY DOES SHE SAY I\tYOU?"},
      {"only ASCII letters change case", R"()", "she says caf\xc3\xa9", "WHY DOES SHE SAY CAF\xc3\xa9?"},
  };
  for (auto& c : cases) {
    SpeechPack pack = makePack(entry(1, R"("says *")", R"("Why does she say *?")"), "", c.opposites);
    test::Turn t = say(pack, c.line);
    ASSERT_TRUE(t.reply.has_value()) << c.name;
    EXPECT_EQ(*t.reply, c.reply) << c.name;
    // A reply with an echo logs the input and the reply on one line.
    EXPECT_EQ(t.log, std::string("info: reassemble => input:") + c.line + ", reassembly:" + c.reply + "\n")
        << c.name;
  }
}

// Every "*" gets the same echo, and the final dot of "tired." is dropped from it.
TEST_F(RuleBrain, EveryStarOfTheTemplateGetsTheEcho) {
  SpeechPack pack = makePack(entry(1, R"("i am *")", R"("* AND * AGAIN")"));
  EXPECT_EQ(reply(pack, "so i am tired."), "TIRED AND TIRED AGAIN");
}

// The ring holds eight phrases with the oldest at slots[0]; a push equal to the newest is skipped,
// a ninth push drops the oldest, and pop takes from the newest end.
TEST(MemoryRingTest, KeepsEightNewestWithoutRepeatingTheNewest) {
  MemoryRing ring;
  const char* phrases[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
  for (const char* p : phrases) ring.push(p);
  ASSERT_EQ(ring.count, 8u);
  ring.push("P8");  // same as the newest: nothing changes
  EXPECT_EQ(ring.count, 8u);
  EXPECT_EQ(ring.slots[0], "P1");
  ring.push("P9");  // the ninth drops the oldest
  EXPECT_EQ(ring.count, 8u);
  EXPECT_EQ(ring.slots[0], "P2");
  EXPECT_EQ(ring.slots[7], "P9");
  ring.push("P5");  // equal to an older phrase, not the newest: pushed again
  EXPECT_EQ(ring.slots[0], "P3");
  EXPECT_EQ(ring.newest(), "P5");
  EXPECT_EQ(ring.pop(), "P5");
  EXPECT_EQ(ring.pop(), "P9");
  EXPECT_EQ(ring.count, 6u);
  ring.clear();
  EXPECT_EQ(ring.pop(), std::nullopt);
}

// The winning entry's memory is pushed whether or not a reply follows; a null memory pushes
// nothing, while an empty text is pushed like any other phrase.
TEST_F(RuleBrain, PushesTheWinnersMemoryEvenWithoutAReply) {
  SpeechPack pack = makePack(entry(1, R"("my mother *")", R"("YOUR MOTHER *?")", R"("YOUR MOTHER")") + "," +
                             entry(1, R"("school")", R"("SCHOOL")", R"("")") + "," +
                             entry(1, R"("dog")", R"("DOG")", "null"));
  EXPECT_EQ(reply(pack, "my mother"), "<none>");
  EXPECT_EQ(ring.newest(), "YOUR MOTHER");
  EXPECT_EQ(reply(pack, "my mother again"), "YOUR MOTHER AGAIN?");
  EXPECT_EQ(ring.count, 1u);  // the same phrase twice is kept once
  EXPECT_EQ(reply(pack, "dog"), "DOG");
  EXPECT_EQ(ring.count, 1u);  // null memory
  EXPECT_EQ(reply(pack, "school"), "SCHOOL");
  EXPECT_EQ(ring.count, 2u);  // the empty text is a memory
  EXPECT_EQ(ring.newest(), "");
  EXPECT_EQ(ring.slots[0].data(), pack.mappings[0].memory->data());  // the pack's text, not a copy
}

// Fails every allocation after the first `budget` ones.
class FailingResource : public std::pmr::memory_resource {
 public:
  // budget counts the allocations still allowed; deallocation does nothing because the monotonic
  // upstream frees everything when the resource is destroyed.
  explicit FailingResource(int budget) : budget_(budget) {}

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    if (budget_-- <= 0) throw std::bad_alloc();
    return upstream_.allocate(bytes, align);
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const memory_resource& o) const noexcept override { return this == &o; }
  int budget_;
  std::pmr::monotonic_buffer_resource upstream_;
};

// With no allocation allowed the call returns OutOfMemory before it touches the cursor or the
// ring.
TEST_F(RuleBrain, OutOfMemoryForTheInputChangesNothing) {
  SpeechPack pack = makePack(entry(1, R"("dog *")", R"("A *", "B *")", R"("DOGS")"));
  FailingResource none(0);
  auto r = reassembleWith(pack, ring, "dog food", &none);
  EXPECT_EQ(r.error(), Error::OutOfMemory);
  EXPECT_EQ(pack.mappings[0].roundRobin, 0u);
  EXPECT_EQ(ring.count, 0u);
}

// Once the first allocation succeeds, a failing echo turns into no reply rather than an error:
// nothing is logged, yet the cursor has moved and the memory is pushed.
TEST_F(RuleBrain, OutOfMemoryDuringTheEchoGivesNoReplyButKeepsTheMove) {
  SpeechPack pack = makePack(entry(1, R"("dog *")", R"("A *", "B *")", R"("DOGS")"));
  FailingResource one(1);  // the padded input only
  testing::internal::CaptureStderr();
  auto r = reassembleWith(pack, ring, "dog food", &one);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(pack.mappings[0].roundRobin, 1u);
  EXPECT_EQ(ring.newest(), "DOGS");
}

// Packs that skipped the load checks must still never be read out of bounds.
TEST_F(RuleBrain, StaysInBoundsOnPacksThatSkippedTheChecks) {
  // A 200-byte keyword gives no reply, while a 128-byte one still matches.
  const std::string huge(200, 'a'), max(128, 'a');
  SpeechPack pack = makePack(entry(1, "\"" + huge + "\"", R"("HUGE")") + "," +
                             entry(2, R"("none")", "") + "," +
                             entry(3, R"("far")", R"("A", "B")").replace(1, 0, R"("roundRobin": 5, )"));
  EXPECT_EQ(reply(pack, huge), "<none>");
  EXPECT_EQ(reply(pack, "none"), "<none>");
  // Cursor 5 over two texts answers "B", since 5 mod 2 is 1, and leaves the cursor at 0.
  EXPECT_EQ(reply(pack, "far"), "B");
  EXPECT_EQ(pack.mappings[2].roundRobin, 0u);
  SpeechPack fits = makePack(entry(1, "\"" + max + "\"", R"("FITS")"));
  EXPECT_EQ(reply(fits, max), "FITS");
}

// Called with nullptr, reassemble uses the pack and ring given to bindRuleBrain and, with none
// bound, answers ok with no reply; unbinding right after keeps the binding from reaching later
// tests.
TEST_F(RuleBrain, ReassembleUsesTheBoundPackAndRing) {
  SpeechPack pack = makePack(entry(1, R"("dog")", R"("WOOF")", R"("DOGS")"));
  auto unbound = reassemble(nullptr, "dog", &arena);
  ASSERT_TRUE(unbound.ok());
  EXPECT_FALSE(unbound->has_value());
  bindRuleBrain(&pack, &ring);
  auto bound = reassemble(nullptr, "dog", &arena);
  bindRuleBrain(nullptr, nullptr);
  ASSERT_TRUE(bound.ok() && bound->has_value());
  EXPECT_EQ(**bound, "WOOF");
  EXPECT_EQ(ring.newest(), "DOGS");
  static_assert(std::is_same_v<decltype(&reassemble), BrainFn>);  // fits the brains table
}

}  // namespace
}  // namespace zv
