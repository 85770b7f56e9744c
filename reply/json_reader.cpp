#include "reply/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv {

struct JsonReader::Events {
  explicit Events(std::pmr::memory_resource* scratch) : list(scratch) {}
  std::pmr::vector<JsonEvent> list;
};

namespace {

using Json = nlohmann::json;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number in the document that a double cannot hold (1e400). It is valid
// JSON, but the parser stops at it; a second pass reads the document with a 0
// standing in for each such number.
struct HugeNumber {
  std::size_t offset;   // where its text starts in the document
  std::string_view text;
  std::size_t ordinal;  // how many numbers come before it in the document
};

// The length of the JSON number at the start of `s`, or 0 when `s` does not
// start with one.
std::size_t numberLength(std::string_view s) {
  std::size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i < n && s[i] == '0') {
    ++i;
  } else if (i < n && isDigit(s[i])) {
    while (i < n && isDigit(s[i])) ++i;
  } else {
    return 0;
  }
  if (i < n && s[i] == '.') {
    if (i + 1 >= n || !isDigit(s[i + 1])) return 0;
    for (++i; i < n && isDigit(s[i]);) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= n || !isDigit(s[j])) return 0;
    while (j < n && isDigit(s[j])) ++j;
    i = j;
  }
  return i;
}

bool fitsDouble(std::string_view number) {
  std::string text(number);
  return std::isfinite(std::strtod(text.c_str(), nullptr));
}

// Every number outside strings that a double cannot hold, in document order.
std::vector<HugeNumber> findHugeNumbers(std::string_view json) {
  std::vector<HugeNumber> found;
  std::size_t ordinal = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size();) {
    char c = json[i];
    if (in_string) {
      if (c == '"') in_string = false;
      i += c == '\\' ? 2 : 1;  // an escape's second byte never ends the string
    } else if (c == '"') {
      in_string = true;
      ++i;
    } else if (std::size_t length = numberLength(json.substr(i)); length > 0) {
      if (!fitsDouble(json.substr(i, length))) {
        found.push_back(HugeNumber{i, json.substr(i, length), ordinal});
      }
      ++ordinal;
      i += length;
    } else {
      ++i;
    }
  }
  return found;
}

// Collects the SAX callbacks into events. Stops at the first parse error and
// tells a cut-off document from a malformed one. A number listed in `huge`
// was replaced by a 0 in the text parsed; its event gets the number's own text
// back, so that a reader of whole numbers calls it Overflow and a skipped key
// takes it along like any value.
class EventCollector final : public nlohmann::json_sax<Json> {
 public:
  EventCollector(std::pmr::vector<JsonEvent>& out, std::pmr::memory_resource* texts,
                 std::size_t input_size, const std::vector<HugeNumber>& huge)
      : out_(out), texts_(texts), input_size_(input_size), huge_(huge) {}

  Error error = Error::None;

  bool null() override { return add(JsonEventKind::null, {}); }
  bool boolean(bool v) override { return add(JsonEventKind::boolean, v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return addInteger(v); }
  bool number_unsigned(number_unsigned_t v) override { return addInteger(v); }
  bool number_float(number_float_t, const string_t& raw) override { return addNumber(raw); }
  bool string(string_t& v) override { return add(JsonEventKind::string, copy(v)); }
  bool binary(binary_t&) override {  // never produced by the text parser
    error = Error::SyntaxError;
    return false;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    return add(JsonEventKind::object_begin, {});
  }
  bool key(string_t& k) override { return add(JsonEventKind::key, copy(k)); }
  bool end_object() override {
    --depth_;
    return add(JsonEventKind::object_end, {});
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return add(JsonEventKind::array_begin, {});
  }
  bool end_array() override {
    --depth_;
    return add(JsonEventKind::array_end, {});
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    if (e.id == kNumberOverflow) {
      error = Error::Overflow;
      return false;
    }
    // The parser reports one position past the input when it ran out of text
    // while a value was still open. Once the top-level value is complete,
    // whatever follows is trailing text, cut off or not.
    bool ran_out = position > input_size_;
    bool document_done = !out_.empty() && depth_ == 0;
    error = (ran_out && !document_done) ? Error::UnexpectedEndOfInput : Error::SyntaxError;
    return false;
  }

  // nlohmann-json's error number for a number that overflows a double.
  static constexpr int kNumberOverflow = 406;

 private:
  bool add(JsonEventKind kind, std::string_view text) {
    out_.push_back(JsonEvent{kind, text});
    return true;
  }
  template <class Int>
  bool addInteger(Int v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return addNumber(std::string_view(buf, end - buf));
  }
  bool addNumber(std::string_view text) {
    std::size_t ordinal = numbers_++;
    if (next_huge_ < huge_.size() && huge_[next_huge_].ordinal == ordinal) {
      text = huge_[next_huge_++].text;
    }
    return add(JsonEventKind::number, copy(text));
  }
  std::string_view copy(std::string_view s) {
    if (s.empty()) return std::string_view("", 0);
    char* p = static_cast<char*>(texts_->allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return std::string_view(p, s.size());
  }

  std::pmr::vector<JsonEvent>& out_;
  std::pmr::memory_resource* texts_;
  std::size_t input_size_;
  const std::vector<HugeNumber>& huge_;
  std::size_t next_huge_ = 0;
  std::size_t numbers_ = 0;
  long depth_ = 0;
};

// Runs the parser over `json` into `out`; the collector's error, or None.
Error collectEvents(std::string_view json, std::pmr::vector<JsonEvent>& out,
                    std::pmr::memory_resource* texts, const std::vector<HugeNumber>& huge) {
  EventCollector collector(out, texts, json.size(), huge);
  bool ok = Json::sax_parse(json.begin(), json.end(), &collector);
  if (ok) return Error::None;
  return collector.error == Error::None ? Error::SyntaxError : collector.error;
}

// The document with each huge number's text replaced by a 0 and blanks, so
// that every other byte keeps its place.
std::string withHugeNumbersZeroed(std::string_view json, const std::vector<HugeNumber>& huge) {
  std::string text(json);
  for (const HugeNumber& h : huge) {
    text.replace(h.offset, h.text.size(), h.text.size(), ' ');
    text[h.offset] = '0';
  }
  return text;
}

}  // namespace

Result<JsonReader> JsonReader::parse(std::string_view json, std::pmr::memory_resource* texts,
                                     std::pmr::memory_resource* scratch) {
  // The parser takes a NUL byte for the end of the text and would ignore
  // whatever follows it. JSON allows no NUL anywhere, so it is malformed text
  // wherever it stands.
  if (json.find('\0') != std::string_view::npos) return Error::SyntaxError;
  JsonReader reader;
  reader.scratch_ = scratch;
  try {
    std::pmr::polymorphic_allocator<Events> alloc(scratch);
    reader.events_ = alloc.new_object<Events>(scratch);
    std::vector<HugeNumber> none;
    Error error = collectEvents(json, reader.events_->list, texts, none);
    if (error == Error::Overflow) {
      // Valid JSON all the same: read it again with those numbers kept as
      // text, for the record reader to judge.
      std::vector<HugeNumber> huge = findHugeNumbers(json);
      reader.events_->list.clear();
      error = collectEvents(withHugeNumbersZeroed(json, huge), reader.events_->list, texts, huge);
    }
    if (error != Error::None) return error;
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  } catch (...) {
    return Error::SyntaxError;
  }
  return reader;
}

JsonReader::JsonReader(JsonReader&& o) noexcept
    : events_(o.events_), scratch_(o.scratch_), pos_(o.pos_) {
  o.events_ = nullptr;
}

JsonReader& JsonReader::operator=(JsonReader&& o) noexcept {
  if (this != &o) {
    release();
    events_ = o.events_;
    scratch_ = o.scratch_;
    pos_ = o.pos_;
    o.events_ = nullptr;
  }
  return *this;
}

JsonReader::~JsonReader() { release(); }

void JsonReader::release() {
  if (events_ != nullptr) {
    std::pmr::polymorphic_allocator<Events>(scratch_).delete_object(events_);
    events_ = nullptr;
  }
}

JsonEventKind JsonReader::peek() const {
  if (events_ == nullptr || pos_ >= events_->list.size()) return JsonEventKind::end;
  return events_->list[pos_].kind;
}

Status JsonReader::beginObject() {
  if (peek() != JsonEventKind::object_begin) return Error::UnexpectedToken;
  ++pos_;
  return {};
}

std::optional<std::string_view> JsonReader::nextKey() {
  if (peek() == JsonEventKind::key) return events_->list[pos_++].text;
  if (peek() == JsonEventKind::object_end) ++pos_;
  return std::nullopt;
}

Status JsonReader::beginArray() {
  if (peek() != JsonEventKind::array_begin) return Error::UnexpectedToken;
  ++pos_;
  return {};
}

bool JsonReader::nextElement() {
  JsonEventKind k = peek();
  if (k == JsonEventKind::array_end) {
    ++pos_;
    return false;
  }
  return k != JsonEventKind::end;
}

Result<std::string_view> JsonReader::readString() {
  if (peek() != JsonEventKind::string) return Error::UnexpectedToken;
  return events_->list[pos_++].text;
}

Result<std::optional<std::string_view>> JsonReader::readOptionalString() {
  if (peek() == JsonEventKind::null) {
    ++pos_;
    return std::optional<std::string_view>{};
  }
  if (peek() != JsonEventKind::string) return Error::UnexpectedToken;
  return std::optional<std::string_view>{events_->list[pos_++].text};
}

Result<std::uint64_t> JsonReader::readU64() {
  JsonEventKind k = peek();
  if (k != JsonEventKind::number && k != JsonEventKind::string) return Error::UnexpectedToken;
  return parseWholeNumber(events_->list[pos_++].text);
}

void JsonReader::skipValue() {
  std::size_t depth = 0;
  do {
    switch (peek()) {
      case JsonEventKind::object_begin:
      case JsonEventKind::array_begin:
        ++depth;
        break;
      case JsonEventKind::object_end:
      case JsonEventKind::array_end:
        --depth;
        break;
      case JsonEventKind::end:
        return;
      default:
        break;
    }
    ++pos_;
  } while (depth > 0);
}

Result<std::uint64_t> parseWholeNumber(std::string_view text) {
  // Grammar of a JSON number: -? digits (. digits)? ([eE] [+-]? digits)?
  std::size_t i = 0, n = text.size();
  bool negative = i < n && text[i] == '-';
  if (negative) ++i;
  std::size_t int_begin = i;
  while (i < n && isDigit(text[i])) ++i;
  std::string_view int_digits = text.substr(int_begin, i - int_begin);
  if (int_digits.empty()) return Error::InvalidCharacter;
  std::string_view frac_digits;
  if (i < n && text[i] == '.') {
    std::size_t b = ++i;
    while (i < n && isDigit(text[i])) ++i;
    frac_digits = text.substr(b, i - b);
    if (frac_digits.empty()) return Error::InvalidCharacter;
  }
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    std::size_t b = i;
    while (i < n && isDigit(text[i])) {
      // Saturate: anything this large is out of range either way.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == b) return Error::InvalidCharacter;
    if (exp_negative) exponent = -exponent;
  }
  if (i != n) return Error::InvalidCharacter;

  // The value is the digit string int_digits+frac_digits times 10^scale,
  // worked out without allocating: digitAt indexes the joined string.
  auto digitAt = [&](std::size_t k) {
    return k < int_digits.size() ? int_digits[k] : frac_digits[k - int_digits.size()];
  };
  std::size_t total = int_digits.size() + frac_digits.size();
  long long scale = exponent - static_cast<long long>(frac_digits.size());
  std::size_t first = 0;
  while (first < total && digitAt(first) == '0') ++first;
  if (first == total) return std::uint64_t{0};
  std::size_t last = total;  // significant digits are [first, last)
  if (scale < 0) {
    // The dropped digits must all be zero, else the number has a fraction.
    std::size_t drop = static_cast<std::size_t>(-scale);
    if (drop >= total - first) return Error::InvalidNumber;
    for (std::size_t k = total - drop; k < total; ++k)
      if (digitAt(k) != '0') return Error::InvalidNumber;
    last = total - drop;
    scale = 0;
  }
  if (negative) return Error::Overflow;
  if (static_cast<long long>(last - first) + scale > 20) return Error::Overflow;
  std::uint64_t value = 0;
  auto mulAdd = [&value](std::uint64_t digit) {
    return !__builtin_mul_overflow(value, 10u, &value) &&
           !__builtin_add_overflow(value, digit, &value);
  };
  for (std::size_t k = first; k < last; ++k)
    if (!mulAdd(static_cast<std::uint64_t>(digitAt(k) - '0'))) return Error::Overflow;
  for (long long k = 0; k < scale; ++k)
    if (!mulAdd(0)) return Error::Overflow;
  return value;
}

Status FieldSet::see(unsigned field) {
  std::uint32_t bit = 1u << field;
  if (seen_ & bit) return Error::DuplicateField;
  seen_ |= bit;
  return {};
}

Status FieldSet::requireAll(std::uint32_t mask) const {
  return (seen_ & mask) == mask ? Status{} : Status{Error::MissingField};
}

}  // namespace zv
