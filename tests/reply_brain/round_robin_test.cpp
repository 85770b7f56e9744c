// Script tags to texts: turns, the "@" rule, and the cursor shared with the
// rule brain.
#include "reply/round_robin.h"
#include "tests/reply_brain/fixture.h"

namespace zv {
namespace {

using test::entry;
using test::makePack;

// Builds a pack from inline action and mapping entries and indexes it; pack is declared before
// index, so it is constructed first, which the index initializer depends on.
struct Picker {
  explicit Picker(const std::string& actions, const std::string& mappings = "")
      : pack(makePack(mappings, actions)), index(*buildKeywordIndex(pack)) {}
  std::string pick(const char* tag) { return std::string(pickRoundRobin(index, ring, tag)); }
  // The first action entry, whose cursor the cases set and read; at() throws if the pack has no
  // actions.
  SpeechPackEntry& tagEntry() { return pack.actions.at(0); }
  SpeechPack pack;
  KeywordIndex index;
  MemoryRing ring;
};

TEST(PickRoundRobin, GivesTheTextsInTurn) {
  Picker p(entry(0, R"("<t>")", R"("A", "B", "C")"));
  EXPECT_EQ(p.pick("<t>"), "A");
  EXPECT_EQ(p.pick("<t>"), "B");
  EXPECT_EQ(p.pick("<t>"), "C");
  EXPECT_EQ(p.pick("<t>"), "A");
}

TEST(PickRoundRobin, PassesOverMemoryTextsWhileTheRingIsEmpty) {
  struct Case {
    const char* name;
    const char* texts;
    std::uint64_t start;
    bool ring_has_phrase;
    const char* expect;
    std::uint64_t cursor_after;
  } cases[] = {
      {"skips B", R"("A", "B @", "C")", 1, false, "C", 0},
      {"skips B and wraps", R"("A", "B @", "C @")", 1, false, "A", 1},
      {"ring holds a phrase", R"("A", "B @", "C")", 1, true, "B @", 2},
      {"every text holds @", R"("A @", "B @")", 0, false, "A @", 1},
      {"every text holds @, from the last", R"("A @", "B @")", 1, false, "B @", 0},
      {"an empty text is given", R"("", "B @")", 0, false, "", 1},
      {"a cursor beyond the texts starts again", R"("A", "B")", 7, false, "A", 1},
  };
  // Each case gets a fresh Picker and an empty ring, so no cursor or phrase carries over. Traced:
  // with "A", "B @", "C @" from cursor 1 and an empty ring, both "@" texts are passed over, "A" is
  // given and the cursor lands on 1, the slot after it.
  for (const auto& c : cases) {
    Picker p(entry(0, R"("<t>")", c.texts));
    p.tagEntry().roundRobin = c.start;
    if (c.ring_has_phrase) p.ring.push("YOUR DOG");
    EXPECT_EQ(p.pick("<t>"), c.expect) << c.name;
    EXPECT_EQ(p.tagEntry().roundRobin, c.cursor_after) << c.name;
  }
}

TEST(PickRoundRobin, ReturnsThePacksOwnText) {
  Picker p(entry(0, R"("<t>")", R"("A")"));
  // The returned view points into the pack's own text, so it is valid only as long as the pack.
  EXPECT_EQ(pickRoundRobin(p.index, p.ring, "<t>").data(), p.tagEntry().reassemblies[0].data());
}

// A tag differing only in case, a tag not in the index and a tag with no texts all give an empty
// view.
TEST(PickRoundRobin, AnswersEmptyForTagsItCannotServe) {
  Picker p(entry(0, R"("<t>")", R"("A")") + "," + entry(0, R"("<empty>")", ""));
  EXPECT_EQ(p.pick("<T>"), "");  // exact bytes only
  EXPECT_EQ(p.pick("<missing>"), "");
  EXPECT_EQ(p.pick("<empty>"), "");
}

TEST(PickRoundRobin, SharesTheCursorWithTheRuleBrain) {
  // "<t>" is both a tag and a keyword that the rule brain scans.
  Picker p("", entry(1, R"("<t>", "shared")", R"("ONE", "TWO", "THREE")"));
  // One cursor serves both: the pick moves it to 1, the rule brain gives "TWO" and moves it to 2,
  // and the next pick gives "THREE".
  EXPECT_EQ(p.pick("<t>"), "ONE");
  std::pmr::monotonic_buffer_resource arena;
  auto r = reassembleWith(p.pack, p.ring, "shared", &arena);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ(**r, "TWO");
  EXPECT_EQ(p.pick("<t>"), "THREE");
}

TEST(PickRoundRobin, RestartSetsEveryCursorToZero) {
  Picker p(entry(0, R"("<t>")", R"("A", "B")"), entry(1, R"("k")", R"("X", "Y")"));
  p.pick("<t>");
  p.pack.mappings[0].roundRobin = 1;
  // Cursors of action entries and mapping entries alike go back to zero.
  resetReplyCursors(p.pack);
  EXPECT_EQ(p.tagEntry().roundRobin, 0u);
  EXPECT_EQ(p.pack.mappings[0].roundRobin, 0u);
}

}  // namespace
}  // namespace zv
