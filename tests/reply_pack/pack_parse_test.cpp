// Reading a speech pack from JSON text and indexing its keywords.
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "tests/reply_pack/error_printer.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// Wraps a comma-separated field list in braces to make one entry object.
std::string entry(const std::string& fields) { return "{" + fields + "}"; }

// Every pack built here has one topic and two opposites, so only actions and mappings vary.
std::string pack(const std::string& actions, const std::string& mappings) {
  return R"({"topics": ["A"], "opposites": ["I", "YOU"], "actions": [)" + actions +
         R"(], "mappings": [)" + mappings + "]}";
}

// A pack whose one mapping entry has the given "rank" value text.
std::string withRank(const std::string& rank) {
  // The rank text is pasted in raw, so it can be a number, a quoted string, or another JSON kind.
  return pack("", entry(R"("rank": )" + rank + R"(, "keywords": ["k"], "reassemblies": ["r"])"));
}

// One refusal case: a name printed on failure, the document, and the error it must give.
struct ErrorCase {
  std::string name;
  std::string json;
  Error error;
};

// Every failure frees all it built: the allocator holds nothing afterwards.
TEST(ParseSpeechPack, RefusesBadDocumentsAndKeepsNothing) {
  // An entry with every required field, and empty lists, so cases can add or change a single
  // field.
  const std::string ok_entry = R"("rank": 1, "keywords": [], "reassemblies": [])";
  // Missing required fields at either level are MissingField, repeated keys are DuplicateField,
  // and a wrong JSON kind is UnexpectedToken. A rank follows the whole-number error mapping
  // whether written as a number or as a quoted string, so "\"1e400\"" is Overflow like 1e400.
  const ErrorCase cases[] = {
      {"empty file", "", Error::UnexpectedEndOfInput},
      {"only white space", "  \n ", Error::UnexpectedEndOfInput},
      {"cut off", pack("", entry(ok_entry)).substr(0, 60), Error::UnexpectedEndOfInput},
      {"top-level array", "[]", Error::UnexpectedToken},
      {"top-level string", "\"pack\"", Error::UnexpectedToken},
      {"text after the object", pack("", "") + " x", Error::SyntaxError},
      {"second object", pack("", "") + "{}", Error::SyntaxError},
      {"NUL then junk", pack("", "") + std::string("\0this is not json", 17), Error::SyntaxError},
      {"trailing comma", R"({"topics": [],})", Error::SyntaxError},
      {"no topics", R"({"opposites": [], "actions": [], "mappings": []})", Error::MissingField},
      {"no opposites", R"({"topics": [], "actions": [], "mappings": []})", Error::MissingField},
      {"no actions", R"({"topics": [], "opposites": [], "mappings": []})", Error::MissingField},
      {"no mappings", R"({"topics": [], "opposites": [], "actions": []})", Error::MissingField},
      {"mappings twice", R"({"topics": [], "opposites": [], "actions": [], "mappings": [], "mappings": []})",
       Error::DuplicateField},
      {"rank twice", pack("", entry(R"("rank": 1, "rank": 1, "keywords": [], "reassemblies": [])")),
       Error::DuplicateField},
      {"memory twice", pack(entry(ok_entry + R"(, "memory": null, "memory": "x")"), ""),
       Error::DuplicateField},
      {"no rank", pack("", entry(R"("keywords": [], "reassemblies": [])")), Error::MissingField},
      {"no keywords", pack("", entry(R"("rank": 1, "reassemblies": [])")), Error::MissingField},
      {"no reassemblies", pack(entry(R"("rank": 1, "keywords": [])"), ""), Error::MissingField},
      {"topics a string", R"({"topics": "A", "opposites": [], "actions": [], "mappings": []})",
       Error::UnexpectedToken},
      {"topics null", R"({"topics": null, "opposites": [], "actions": [], "mappings": []})",
       Error::UnexpectedToken},
      {"topic a number", R"({"topics": [1], "opposites": [], "actions": [], "mappings": []})",
       Error::UnexpectedToken},
      {"entry not an object", pack("", "[]"), Error::UnexpectedToken},
      {"rank true", withRank("true"), Error::UnexpectedToken},
      {"rank null", withRank("null"), Error::UnexpectedToken},
      {"memory a number", pack("", entry(ok_entry + R"(, "memory": 5)")), Error::UnexpectedToken},
      {"rank -1", withRank("-1"), Error::Overflow},
      {"rank 2.5", withRank("2.5"), Error::InvalidNumber},
      {"rank \"abc\"", withRank("\"abc\""), Error::InvalidCharacter},
      {"rank 2^64", withRank("18446744073709551616"), Error::Overflow},
      {"rank 1e400", withRank("1e400"), Error::Overflow},
      {"rank -1e400", withRank("-1e400"), Error::Overflow},
      {"rank \"1e400\"", withRank("\"1e400\""), Error::Overflow},
      {"rank \"2^64\"", withRank("\"18446744073709551616\""), Error::Overflow},
      {"roundRobin 1.5", pack("", entry(ok_entry + R"(, "roundRobin": 1.5)")), Error::InvalidNumber},
      {"lone surrogate", pack(R"({"rank": 1, "keywords": ["\udc00"], "reassemblies": []})", ""),
       Error::SyntaxError},
  };
  // A fresh checking allocator per case; the inner scope destroys `r` before the count is read, so
  // anything the failed parse left allocated shows up.
  for (const auto& c : cases) {
    CheckingAllocator mem;
    {
      auto r = parseSpeechPack(c.json, &mem);
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
    EXPECT_EQ(mem.liveCount(), 0u) << c.name;
  }
}

// A rank may be written as a number or as a quoted number, with a zero fraction or an exponent, as
// long as the value is whole and fits 64 bits.
TEST(ParseSpeechPack, ReadsRanksWrittenEveryAllowedWay) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"3", 3},      {"\"3\"", 3}, {"3.0", 3}, {"3e0", 3}, {"\"3.0\"", 3},
      {"0", 0},      {"18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& [text, value] : cases) {
    auto r = parseSpeechPack(withRank(text), &gpa());
    ASSERT_TRUE(r.ok()) << text << ": " << errorName(r.error());
    EXPECT_EQ(r->mappings.at(0).rank, value) << text;
  }
}

// The entries list their fields in different orders, so order does not matter. An absent
// roundRobin becomes 0. An absent or null memory has no value, while an empty string is kept as a
// present, empty memory.
TEST(ParseSpeechPack, FillsDefaultsAndKeepsMemoryKinds) {
  auto r = parseSpeechPack(
      pack("", entry(R"("rank": 1, "keywords": ["a"], "reassemblies": ["x", "y", "z"])") + "," +
                   entry(R"("rank": 1, "roundRobin": 2, "memory": null, "keywords": [], "reassemblies": [])") +
                   "," + entry(R"("memory": "", "rank": 1, "keywords": [], "reassemblies": [])") + "," +
                   entry(R"("reassemblies": [], "keywords": [], "memory": "FRIENDS", "rank": "7")")),
      &gpa());
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  const auto& m = r->mappings;
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].roundRobin, 0u);
  EXPECT_FALSE(m[0].memory.has_value());  // absent
  EXPECT_EQ(m[1].roundRobin, 2u);
  EXPECT_FALSE(m[1].memory.has_value());  // null
  ASSERT_TRUE(m[2].memory.has_value());   // present and empty
  EXPECT_EQ(*m[2].memory, "");
  EXPECT_EQ(m[3].memory, "FRIENDS");
  EXPECT_EQ(m[3].rank, 7u);
}

// Unknown keys, at the top level and inside entries, are skipped with their whole nested value,
// including an out-of-range number like 1e400, which is not an error while skipped.
TEST(ParseSpeechPack, SkipsUnknownKeysWithTheirWholeValueAtBothLevels) {
  const std::string json = R"({"version": {"a": [1, {"b": {"c": []}}], "d": null},
    "topics": ["T1", "T2"], "extra": [[], {}, "x", 1.5, 1e400, true],
    "opposites": ["I", "YOU", "ME"],
    "actions": [{"rank": 0, "note": {"nested": {"keywords": ["nope"]}},
                 "keywords": ["<tag>"], "reassemblies": ["A"], "comment": "x"}],
    "mappings": [{"rank": 2, "keywords": ["hi"], "reassemblies": ["HELLO"], "Rank": 1e400}]})";
  auto r = parseSpeechPack(json, &gpa());
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  EXPECT_EQ(r->topics.size(), 2u);
  EXPECT_EQ(r->opposites.size(), 3u);
  ASSERT_EQ(r->actions.size(), 1u);
  EXPECT_EQ(r->actions[0].keywords.size(), 1u);
  EXPECT_EQ(r->actions[0].keywords[0], "<tag>");
  ASSERT_EQ(r->mappings.size(), 1u);
  // Keys match by exact bytes, so the "Rank" with 1e400 is skipped as unknown and the real rank
  // stays 2.
  EXPECT_EQ(r->mappings[0].rank, 2u);  // "Rank" is another key
}

TEST(ParseSpeechPack, DecodesEscapes) {
  auto r = parseSpeechPack(
      pack("", entry(R"("rank": 1, "keywords": ["a\"b\\c\/d\n\t"],
                          "reassemblies": ["caf\u00e9", "\ud83d\ude00", "\u0041\u00DF"])")),
      &gpa());
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  const auto& e = r->mappings[0];
  EXPECT_EQ(e.keywords[0], "a\"b\\c/d\n\t");
  EXPECT_EQ(e.reassemblies[0], "caf\xc3\xa9");
  EXPECT_EQ(e.reassemblies[1], "\xf0\x9f\x98\x80");  // one pair, one 4-byte sequence
  EXPECT_EQ(e.reassemblies[2], "A\xc3\x9f");
}

// The pack must own copies of its strings and keep them across a move construction and a move
// assignment, with all storage drawn from `mem`.
TEST(ParseSpeechPack, PackOutlivesItsSourceAndFreesItsStorage) {
  CheckingAllocator mem;
  {
    std::string json = withRank("5");
    auto r = parseSpeechPack(json, &mem);
    ASSERT_TRUE(r.ok());
    json.assign(json.size(), 'x');  // the pack must not point into the text it was read from
    SpeechPack moved = std::move(*r);
    EXPECT_EQ(moved.mappings[0].keywords[0], "k");
    // A non-zero live count shows the pack's storage came from `mem`, so the zero count after
    // freeSpeechPack proves it was released.
    EXPECT_GT(mem.liveCount(), 0u);
    SpeechPack other;
    other = std::move(moved);
    EXPECT_EQ(other.mappings[0].reassemblies[0], "r");
    freeSpeechPack(other);
    EXPECT_EQ(mem.liveCount(), 0u);
    // Freeing also empties the lists, so the pack cannot be read through afterwards.
    EXPECT_TRUE(other.mappings.empty());
  }
  EXPECT_EQ(mem.liveCount(), 0u);
}

// Actions are indexed before mappings, and when a keyword repeats, the later entry replaces the
// earlier one. Lookup is by exact bytes.
TEST(KeywordIndex, MapsActionsThenMappingsWithTheLaterEntryWinning) {
  auto r = parseSpeechPack(
      pack(entry(R"("rank": 0, "keywords": ["<garbage>", "both", "twice"], "reassemblies": ["A0"])") + "," +
               entry(R"("rank": 0, "keywords": ["twice"], "reassemblies": ["A1"])"),
           entry(R"("rank": 1, "keywords": ["both", "Case"], "reassemblies": ["M0"])") + "," +
               entry(R"("rank": 1, "keywords": [], "reassemblies": ["M1"])")),
      &gpa());
  ASSERT_TRUE(r.ok());
  SpeechPack& p = *r;
  auto index = buildKeywordIndex(p, &gpa());
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->lookup("<garbage>"), &p.actions[0]);
  EXPECT_EQ(index->lookup("twice"), &p.actions[1]);  // later action wins
  EXPECT_EQ(index->lookup("both"), &p.mappings[0]);  // mappings after actions
  EXPECT_EQ(index->lookup("Case"), &p.mappings[0]);
  EXPECT_EQ(index->lookup("case"), nullptr);  // exact bytes only
  EXPECT_EQ(index->lookup("both "), nullptr);
  // Four distinct keywords: "<garbage>", "both", "twice" and "Case"; repeats replace entries
  // rather than adding to the count.
  EXPECT_EQ(index->size(), 4u);  // the empty keyword list adds nothing
  freeKeywordIndex(*index);
  // After freeKeywordIndex every lookup finds nothing.
  EXPECT_EQ(index->lookup("both"), nullptr);
}

}  // namespace
}  // namespace zv
