// Reading JSON documents into records. The document is checked and decoded in
// one pass by nlohmann-json's SAX parser into a flat list of events; a
// JsonReader then walks those events the way a record reader needs: objects
// key by key, arrays element by element, unknown values skipped whole.
//
// Error mapping, shared by every record we read:
//   malformed text, a NUL byte anywhere, or anything but white space after the
//   document -> SyntaxError
//   text that ends inside the document (the empty text included) -> UnexpectedEndOfInput
//   a value of the wrong kind -> UnexpectedToken
//   a listed key given twice in one object -> DuplicateField (FieldSet::see)
//   a required key missing when the object closes -> MissingField (FieldSet::requireAll)
//   whole numbers: a fraction -> InvalidNumber, negative or above 2^64-1 -> Overflow
//   (a number too large for a double, 1e400, included: it is a number like any
//   other, skipped with its key when the record does not name it),
//   a string that is not a number -> InvalidCharacter
//   no memory -> OutOfMemory
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "core/errors.h"

namespace zv {

enum class JsonEventKind : std::uint8_t {
  object_begin,
  object_end,
  array_begin,
  array_end,
  key,
  string,
  number,  // text holds the number as written (integers re-printed in decimal)
  boolean,  // text is "true" or "false"
  null,
  end,  // past the last event of the document
};

struct JsonEvent {
  JsonEventKind kind;
  std::string_view text;  // decoded key/string text, or number lexeme
};

class JsonReader {
 public:
  // Parses the whole of `json`. Decoded keys and strings are stored with
  // `texts` (they must outlive the reader's results); the event list itself
  // uses `scratch` and goes when the reader does.
  static Result<JsonReader> parse(std::string_view json, std::pmr::memory_resource* texts,
                                  std::pmr::memory_resource* scratch);

  JsonReader(JsonReader&&) noexcept;
  JsonReader& operator=(JsonReader&&) noexcept;
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;
  ~JsonReader();

  JsonEventKind peek() const;

  // '{' -> ok; anything else -> UnexpectedToken.
  Status beginObject();
  // The next key of the current object, or none after its closing brace
  // (which is consumed). Call after beginObject and after each value.
  std::optional<std::string_view> nextKey();

  // '[' -> ok; anything else -> UnexpectedToken.
  Status beginArray();
  // True when another element follows; false after the closing bracket
  // (which is consumed).
  bool nextElement();

  // A JSON string value; anything else -> UnexpectedToken.
  Result<std::string_view> readString();
  // A string or null (none); anything else -> UnexpectedToken.
  Result<std::optional<std::string_view>> readOptionalString();
  // A whole number 0..2^64-1 written as an integer, with a zero fraction, with
  // an exponent, or as a string holding such a number.
  Result<std::uint64_t> readU64();
  // Skips one whole value, nested objects and arrays included.
  void skipValue();

 private:
  JsonReader() = default;
  void release();
  struct Events;
  Events* events_ = nullptr;
  std::pmr::memory_resource* scratch_ = nullptr;
  std::size_t pos_ = 0;
};

// Parses a whole number by the rules of readU64 from its text (a JSON number
// lexeme or the contents of a string). Exposed for tests.
Result<std::uint64_t> parseWholeNumber(std::string_view text);

// Tracks which listed keys of one object have been seen (up to 32 keys,
// numbered by the caller).
class FieldSet {
 public:
  // DuplicateField when `field` was seen before in this object.
  Status see(unsigned field);
  bool has(unsigned field) const { return (seen_ >> field) & 1u; }
  // MissingField unless every field whose bit is set in `mask` was seen.
  Status requireAll(std::uint32_t mask) const;

 private:
  std::uint32_t seen_ = 0;
};

}  // namespace zv
