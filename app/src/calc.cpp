/*
 * Answers arithmetic lines with one sentence. trimCalcText strips the ends, and tokenizeCalc turns
 * the text into at most 64 number, operator and bracket tokens. CalcParser walks them by recursive
 * descent and computes the double as it parses: expression handles + and -, term handles * and /,
 * and factor handles signs, numbers, brackets and ^. calcReply maps every parse failure to one of
 * two fixed texts. writeSentence then reads the tokens back in words and appends the result. The
 * sentence is built on the default heap and copied into the caller's arena, so the returned view
 * lives as long as that arena.
 */
#include "app/src/calc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace zv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCalcBlank(char c) { return c == ' ' || c == '\t'; }
// '?' and '=' are trimmed so that a question such as "2+2=?" reduces to "2+2".
bool isTrimByte(char c) { return c == ' ' || c == '\t' || c == '?' || c == '='; }

// Reads one run of digits and points as the nearest double. A run whose value
// is too large for a double is infinity; one too small is zero.
Result<double> readCalcNumber(std::string_view run) {
  // The run holds only digits and points, because the tokenizer cuts it so; counting them first
  // rejects "." and "1.2.3" before from_chars sees them.
  std::size_t points = 0;
  bool any_digit = false;
  bool nonzero_before_point = false;
  for (char c : run) {
    if (c == '.') {
      ++points;
    } else {
      any_digit = true;
      if (points == 0 && c != '0') nonzero_before_point = true;
    }
  }
  if (!any_digit || points > 1) return Error::BadEquation;
  double value = 0;
  auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value,
                                   std::chars_format::fixed);
  // An out-of-range run with a nonzero digit before its point is too large, e.g. a 400-digit whole
  // number, and becomes infinity; otherwise it has too many leading zeros and becomes zero.
  if (ec == std::errc::result_out_of_range) {
    return nonzero_before_point ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Any bytes that from_chars leaves unread make the whole run bad.
  if (ec != std::errc() || ptr != run.data() + run.size()) return Error::BadEquation;
  return value;
}

bool isOp(const CalcToken& t, char c) {
  // Operator tokens keep their character as a double, so the test compares values.
  return t.kind == CalcTokenKind::op && t.value == static_cast<double>(c);
}

std::string_view opWord(char c) {
  switch (c) {
    case '+': return "PLUS";
    case '-': return "MINUS";
    case '*': return "TIMES";
    case '/': return "DIVIDED BY";
    // '^' is the only other operator the tokenizer yields.
    default: return "TO THE POWER OF";
  }
}

// Rounds a decimal fraction string to four digits, half up. Returns true when
// the rounding carries into the whole part.
bool roundFraction(std::string& frac) {
  // Only the fifth digit decides: "12345" becomes "1235", "123" is padded to "1230", and "99995"
  // becomes "0000" with a carry.
  bool up = frac.size() > 4 && frac[4] >= '5';
  if (frac.size() > 4) frac.resize(4);
  while (frac.size() < 4) frac.push_back('0');
  if (!up) return false;
  for (int i = 3; i >= 0; --i) {
    if (frac[i] == '9') {
      frac[i] = '0';
    } else {
      ++frac[i];
      return false;
    }
  }
  return true;
}

void incrementDecimal(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return;
    }
  }
  // When every digit is a nine, the number grows a digit: "99" becomes "100".
  digits.insert(digits.begin(), '1');
}

// Plain decimal text of a finite magnitude from its shortest round-trip
// digits, rounded half up at the fourth fraction digit.
void writeFixed(std::pmr::string& out, double magnitude) {
  char buf[64];
  // The shortest scientific form gives the digits to place, e.g. 1234.56789 is "1.23456789e+03":
  // digits "123456789", point 4, whole "1234", fraction "56789", rounded to "5679".
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // `point` digits of `digits` stand before the decimal point.
  long point = static_cast<long>(exponent) + 1;
  std::string whole;
  std::string frac;
  // Below 1, zeros go between the point and the digits: 0.125 is "1.25e-01", so point is 0 and the
  // fraction is "125".
  if (point <= 0) {
    whole.assign(1, '0');
    frac.assign(static_cast<std::size_t>(-point), '0');
    frac += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    whole = digits;
    whole.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    whole = digits.substr(0, static_cast<std::size_t>(point));
    frac = digits.substr(static_cast<std::size_t>(point));
  }
  // A carry moves into the whole part, e.g. 0.99996 becomes 1.
  if (roundFraction(frac)) incrementDecimal(whole);
  std::string text = whole + "." + frac;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  out += text;
}

}  // namespace

std::string_view trimCalcText(std::string_view text) {
  while (!text.empty() && isTrimByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimByte(text.back())) text.remove_suffix(1);
  return text;
}

bool looksLikeCalcExpression(std::string_view rest) {
  rest = trimCalcText(rest);
  bool digit = false;
  for (char c : rest) {
    if (isDigit(c)) {
      digit = true;
      continue;
    }
    // 'x' is allowed so that "3 x 4" passes; any other letter means the line is not arithmetic.
    if (std::string_view(" \t()*+-./^x").find(c) == std::string_view::npos) return false;
  }
  return digit;
}

Result<CalcTokenList> tokenizeCalc(std::string_view text) {
  CalcTokenList list;
  auto add = [&list](CalcToken t) -> bool {
    // A 65th token fails the whole text.
    if (list.count == calc_max_tokens) return false;
    list.items[list.count++] = t;
    return true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    CalcToken token;
    if (isCalcBlank(c)) {
      ++i;
      continue;
    }
    if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == 'x') {
      // 'x' is stored as '*', so later steps see one multiply operator.
      token = {static_cast<double>(c == 'x' ? '*' : c), CalcTokenKind::op};
      ++i;
    } else if (c == '(' || c == ')') {
      token.kind = c == '(' ? CalcTokenKind::open : CalcTokenKind::close;
      ++i;
    } else if (isDigit(c) || c == '.') {
      std::size_t end = i;
      while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
      Result<double> value = readCalcNumber(text.substr(i, end - i));
      if (!value) return value.error();
      token = {*value, CalcTokenKind::number};
      i = end;
    } else {
      return Error::BadEquation;
    }
    if (!add(token)) return Error::BadEquation;
  }
  return list;
}

Result<double> CalcParser::parseExpression() {
  Result<double> left = parseTerm();
  if (!left) return left;
  double value = *left;
  // Operators apply left to right: "8-2-1" is (8-2)-1 = 5.
  while (pos < tokens->count &&
         (isOp(tokens->items[pos], '+') || isOp(tokens->items[pos], '-'))) {
    bool minus = isOp(tokens->items[pos], '-');
    ++pos;
    Result<double> right = parseTerm();
    if (!right) return right;
    value = value + (minus ? -*right : *right);
  }
  return value;
}

Result<double> CalcParser::parseTerm() {
  Result<double> left = parseFactor();
  if (!left) return left;
  double value = *left;
  while (pos < tokens->count &&
         (isOp(tokens->items[pos], '*') || isOp(tokens->items[pos], '/'))) {
    bool divide = isOp(tokens->items[pos], '/');
    ++pos;
    Result<double> right = parseFactor();
    if (!right) return right;
    if (divide) {
      // Division by exact zero is refused instead of giving infinity.
      if (*right == 0.0) return Error::BadEquation;
      value = value / *right;
    } else {
      value = value * *right;
    }
  }
  return value;
}

Result<double> CalcParser::parseFactor() {
  // Leading signs nest and bind looser than ^: "--3" is 3, and "-2^2" parses 2^2 first and gives
  // -4.
  if (pos < tokens->count && (isOp(tokens->items[pos], '+') || isOp(tokens->items[pos], '-'))) {
    bool minus = isOp(tokens->items[pos], '-');
    ++pos;
    Result<double> inner = parseFactor();
    if (!inner) return inner;
    return minus ? -*inner : *inner;
  }
  if (pos >= tokens->count) return Error::BadEquation;
  const CalcToken& token = tokens->items[pos++];
  double value = 0;
  if (token.kind == CalcTokenKind::number) {
    value = token.value;
  } else if (token.kind == CalcTokenKind::open) {
    // Each open bracket counts towards the limit of 3 nested levels, so "((((1))))" fails as too
    // complex.
    if (++depth > calc_max_depth) return Error::BracketsTooComplex;
    Result<double> inner = parseExpression();
    if (!inner) return inner;
    // A missing close bracket is a bad equation.
    if (pos >= tokens->count || tokens->items[pos].kind != CalcTokenKind::close) {
      return Error::BadEquation;
    }
    ++pos;
    --depth;
    value = *inner;
  } else {
    return Error::BadEquation;
  }
  if (pos < tokens->count && isOp(tokens->items[pos], '^')) {
    ++pos;
    // The exponent is a whole factor, so ^ groups to the right: "2^3^2" is 2^9 = 512.
    Result<double> exponent = parseFactor();
    if (!exponent) return exponent;
    return std::pow(value, *exponent);
  }
  return value;
}

void writeCalcNumber(std::pmr::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Whole values below 10^15 fit an int64 exactly and print without a point; larger ones go
  // through writeFixed.
  if (value == std::nearbyint(value) && std::fabs(value) < 1e15) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
    out.append(buf, res.ptr);
    return;
  }
  // writeFixed works on the magnitude, so the sign is written here.
  if (value < 0) out += '-';
  writeFixed(out, std::fabs(value));
}

namespace {

void writeSentence(std::pmr::string& out, const CalcTokenList& list, double result) {
  for (std::size_t i = 0; i < list.count; ++i) {
    const CalcToken& t = list.items[i];
    // There is no blank before the first token or a close bracket, nor after an open one, so
    // "(2+3)*4" reads "(2 PLUS 3) TIMES 4".
    bool blank = i > 0 && t.kind != CalcTokenKind::close &&
                 list.items[i - 1].kind != CalcTokenKind::open;
    if (blank) out += ' ';
    switch (t.kind) {
      case CalcTokenKind::number: writeCalcNumber(out, t.value); break;
      case CalcTokenKind::op: out += opWord(static_cast<char>(t.value)); break;
      case CalcTokenKind::open: out += '('; break;
      case CalcTokenKind::close: out += ')'; break;
    }
  }
  out += " EQUALS TO ";
  // A negative result is spoken with the word MINUS, e.g. "EQUALS TO MINUS 5".
  if (result < 0) {
    out += "MINUS ";
    writeCalcNumber(out, -result);
  } else {
    writeCalcNumber(out, result);
  }
}

}  // namespace

Result<std::string_view> calcReply(std::string_view text, std::pmr::memory_resource& arena) {
  Result<CalcTokenList> tokens = tokenizeCalc(trimCalcText(text));
  // Tokenizer errors and an empty expression both give the fixed failure text.
  if (!tokens || tokens->count == 0) return calc_bad_equation;
  CalcParser parser{&*tokens};
  Result<double> result = parser.parseExpression();
  if (!result) {
    return result.error() == Error::BracketsTooComplex ? calc_brackets_too_complex
                                                       : calc_bad_equation;
  }
  // Leftover tokens, as in "2 3", and results that overflowed to infinity are refused as well.
  if (parser.pos < tokens->count || !std::isfinite(*result)) return calc_bad_equation;
  try {
    std::pmr::string sentence;  // scratch on the default heap
    sentence.reserve(128);
    writeSentence(sentence, *tokens, *result);
    // The sentence is copied into the arena so that the view outlives the scratch string.
    auto* text = static_cast<char*>(arena.allocate(sentence.size(), 1));
    std::copy(sentence.begin(), sentence.end(), text);
    return std::string_view(text, sentence.size());
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

}  // namespace zv
