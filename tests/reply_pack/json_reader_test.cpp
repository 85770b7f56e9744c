// The record-reading layer: whole numbers, skipping, and the error mapping.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "reply/json_reader.h"
#include "tests/reply_pack/error_printer.h"

namespace zv {
namespace {

// One row of a number table; `value` is compared only when `error` is `Error::None`, so failure
// rows leave it at 0.
struct NumberCase {
  const char* text;
  Error error;  // None: ok with `value`
  std::uint64_t value;
};

// Texts with a fractional or exponent part are accepted when the result is whole. For example,
// "30e-1" is 30 shifted one place down, giving 3. "1844674407370955161.5e1" shifts the digits one
// place up to 18446744073709551615, the largest uint64_t. Negative zero and zero with a huge
// exponent also give 0.
TEST(ParseWholeNumber, AcceptsIntegersFractionsOfZeroAndExponents) {
  const NumberCase cases[] = {
      {"0", Error::None, 0},
      {"3", Error::None, 3},
      {"3.0", Error::None, 3},
      {"3e0", Error::None, 3},
      {"30e-1", Error::None, 3},
      {"0.3e1", Error::None, 3},
      {"7E+2", Error::None, 700},
      {"-0", Error::None, 0},
      {"-0.0", Error::None, 0},
      {"0e999999999999", Error::None, 0},
      {"18446744073709551615", Error::None, 18446744073709551615ull},
      {"1844674407370955161.5e1", Error::None, 18446744073709551615ull},
      {"007", Error::None, 7},
  };
  // ASSERT_TRUE stops the test at the first refused text and prints that text with its error name,
  // so the value check never reads a failed result.
  for (const auto& c : cases) {
    auto r = parseWholeNumber(c.text);
    ASSERT_TRUE(r.ok()) << c.text << " gave " << errorName(r.error());
    EXPECT_EQ(*r, c.value) << c.text;
  }
}

// The failures fall into three kinds. Any negative non-zero value, or any value above
// 18446744073709551615 (also when reached through an exponent), is Overflow. A non-whole value
// such as "25e-1" = 2.5 is InvalidNumber. Text outside the number grammar (spaces, a leading '+',
// a bare '.', a dangling 'e', hex) is InvalidCharacter.
TEST(ParseWholeNumber, NamesEachKindOfFailure) {
  const NumberCase cases[] = {
      {"-1", Error::Overflow, 0},
      {"-1e3", Error::Overflow, 0},
      {"18446744073709551616", Error::Overflow, 0},
      {"1e20", Error::Overflow, 0},
      {"1e999999999999", Error::Overflow, 0},
      {"2.5", Error::InvalidNumber, 0},
      {"-2.5", Error::InvalidNumber, 0},
      {"25e-1", Error::InvalidNumber, 0},
      {"1e-999999999", Error::InvalidNumber, 0},
      {"abc", Error::InvalidCharacter, 0},
      {"", Error::InvalidCharacter, 0},
      {" 3", Error::InvalidCharacter, 0},
      {"3 ", Error::InvalidCharacter, 0},
      {"+3", Error::InvalidCharacter, 0},
      {"3.", Error::InvalidCharacter, 0},
      {".5", Error::InvalidCharacter, 0},
      {"1e", Error::InvalidCharacter, 0},
      {"0x10", Error::InvalidCharacter, 0},
  };
  // Only the error is compared here; these rows carry no value to check.
  for (const auto& c : cases) {
    auto r = parseWholeNumber(c.text);
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(JsonReader, WalksRecordsAndSkipsWholeValues) {
  // Declared before `r`, so the arena outlives the reader that is handed a pointer to it.
  std::pmr::monotonic_buffer_resource texts;
  auto r = JsonReader::parse(
      R"({"skip": {"a": [1, {"b": []}, "x"], "c": null}, "name": "caf\u00e9", "n": "42",
          "list": [true, false], "last": null})",
      &texts, std::pmr::get_default_resource());
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->beginObject().ok());
  // skipValue consumes the whole nested object under "skip", arrays and nulls included, so the
  // next key read is "name".
  EXPECT_EQ(r->nextKey(), "skip");
  r->skipValue();
  EXPECT_EQ(r->nextKey(), "name");
  auto name = r->readString();
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, "caf\xc3\xa9");
  EXPECT_EQ(r->nextKey(), "n");
  EXPECT_EQ(*r->readU64(), 42u);
  EXPECT_EQ(r->nextKey(), "list");
  // The failed read must leave the array unread, because the skipValue that follows is what steps
  // over it to reach "last".
  EXPECT_EQ(r->readString().error(), Error::UnexpectedToken);  // an array, not a string
  r->skipValue();
  EXPECT_EQ(r->nextKey(), "last");
  // A JSON null read as an optional string succeeds with an empty optional rather than an error.
  auto last = r->readOptionalString();
  ASSERT_TRUE(last.ok());
  EXPECT_FALSE(last->has_value());
  // At the closing brace nextKey gives nullopt, and after that the reader reports the end of
  // input.
  EXPECT_EQ(r->nextKey(), std::nullopt);
  EXPECT_EQ(r->peek(), JsonEventKind::end);
}

// Text that stops while a value is still open maps to UnexpectedEndOfInput. Anything else
// malformed maps to SyntaxError, including text after a complete value, trailing commas, single
// quotes, a lone surrogate escape and a raw control byte in a string.
TEST(JsonReader, MapsMalformedAndCutOffText) {
  struct Case {
    const char* json;
    Error error;
  } cases[] = {
      {"", Error::UnexpectedEndOfInput},
      {" \n\t", Error::UnexpectedEndOfInput},
      {"{", Error::UnexpectedEndOfInput},
      {"{\"a\": \"abc", Error::UnexpectedEndOfInput},
      {"{\"a\": tru", Error::UnexpectedEndOfInput},
      {"{\"a\": 1.", Error::UnexpectedEndOfInput},
      {"{\"a\": \"x\\u12", Error::UnexpectedEndOfInput},
      {"{\"a\": [1, 2", Error::UnexpectedEndOfInput},
      {"{\"a\": 1} x", Error::SyntaxError},
      {"{\"a\": 1} tru", Error::SyntaxError},
      {"{\"a\": 1}}", Error::SyntaxError},
      {"{\"a\": 1,}", Error::SyntaxError},
      {"{\"a\": x}", Error::SyntaxError},
      {"{\"a\" 1}", Error::SyntaxError},
      {"{'a': 1}", Error::SyntaxError},
      {"{\"a\": \"\\ud83d\"}", Error::SyntaxError},
      {"{\"a\": \"\x01\"}", Error::SyntaxError},
      // A number too large for a double changes none of the above.
      {"{\"a\": 1e400", Error::UnexpectedEndOfInput},
      {"{\"a\": 1e400} x", Error::SyntaxError},
      {"{\"a\": 1e400, }", Error::SyntaxError},
      {"[1e400 2]", Error::SyntaxError},
      {"[01e400]", Error::SyntaxError},
      {"[1e400x]", Error::SyntaxError},
  };
  // A fresh arena per case, so no case reuses storage left by an earlier one.
  for (const auto& c : cases) {
    std::pmr::monotonic_buffer_resource texts;
    auto r = JsonReader::parse(c.json, &texts, std::pmr::get_default_resource());
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

// JSON has no NUL byte anywhere: one ends nothing early, it is malformed text,
// also where the rest would be cut off.
TEST(JsonReader, NulByteIsMalformedWhereverItStands) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "{\"a\": 1}\0this is not json"s,
      "{\"a\": 1}\0"s,
      "\0{\"a\": 1}"s,
      "{\"a\": \"x\0y\"}"s,
      "{\"a\": \0"s,
      "\0"s,
  };
  // PrintToString shows the NUL bytes escaped in the failure message, where streaming the string
  // directly would cut it off on most terminals.
  for (const std::string& json : cases) {
    std::pmr::monotonic_buffer_resource texts;
    auto r = JsonReader::parse(json, &texts, std::pmr::get_default_resource());
    EXPECT_EQ(r.error(), Error::SyntaxError) << testing::PrintToString(json);
  }
}

// A number too large for a double is still valid JSON: read as a whole number
// it is Overflow, and skipped it goes like any value. Numbers in strings, and
// the quotes and backslashes around them, do not disturb which is which.
TEST(JsonReader, NumbersBeyondADoubleAreNumbersThatOverflow) {
  std::pmr::monotonic_buffer_resource texts;
  // A 401-character number, ten to the 400th, far beyond both a double and a uint64_t.
  const std::string hundreds_of_digits = "1" + std::string(400, '0');
  const std::string json = R"({"skip": [1e400, {"x": -1e999}], "s": "\" 1e400 \\", "a": 7,
      "list": [1, 1e400, 2, )" + hundreds_of_digits + R"(, 3e0, -2E+310], "last": 5})";
  auto r = JsonReader::parse(json, &texts, std::pmr::get_default_resource());
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  ASSERT_TRUE(r->beginObject().ok());
  EXPECT_EQ(r->nextKey(), "skip");
  r->skipValue();
  EXPECT_EQ(r->nextKey(), "s");
  EXPECT_EQ(*r->readString(), "\" 1e400 \\");
  EXPECT_EQ(r->nextKey(), "a");
  EXPECT_EQ(*r->readU64(), 7u);
  EXPECT_EQ(r->nextKey(), "list");
  ASSERT_TRUE(r->beginArray().ok());
  // Expected results in element order: 1, 2 and 3e0 (which is 3) read fine. 1e400, the 401-digit
  // number and the negative -2E+310 are each Overflow.
  const Error expected[] = {Error::None, Error::Overflow, Error::None, Error::Overflow, Error::None,
                            Error::Overflow};
  const std::uint64_t values[] = {1, 0, 2, 0, 3, 0};
  // After each Overflow the loop still reaches the next element, so a failed readU64 leaves the
  // reader able to continue the array.
  for (std::size_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(r->nextElement()) << i;
    auto n = r->readU64();
    EXPECT_EQ(n.error(), expected[i]) << i;
    if (n.ok()) {
      EXPECT_EQ(*n, values[i]) << i;
    }
  }
  // nextElement is false at the closing bracket, and the reader then carries on with the enclosing
  // object's keys.
  EXPECT_FALSE(r->nextElement());
  EXPECT_EQ(r->nextKey(), "last");
  EXPECT_EQ(*r->readU64(), 5u);
  EXPECT_EQ(r->nextKey(), std::nullopt);
  EXPECT_EQ(r->peek(), JsonEventKind::end);
}

// see takes a field number and requireAll a bit mask with bit i for field i. 0b1001 asks for
// fields 0 and 3, both seen. 0b1011 also asks for field 1, which was never seen, giving
// MissingField.
TEST(FieldSet, ReportsDuplicatesAndMissingKeys) {
  FieldSet seen;
  EXPECT_TRUE(seen.see(0).ok());
  EXPECT_TRUE(seen.see(3).ok());
  // Seeing the same field number a second time is refused with DuplicateField.
  EXPECT_EQ(seen.see(3).error(), Error::DuplicateField);
  EXPECT_TRUE(seen.requireAll(0b1001).ok());
  EXPECT_EQ(seen.requireAll(0b1011).error(), Error::MissingField);
}

}  // namespace
}  // namespace zv
