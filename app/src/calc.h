// The calculator behind "calc ..." and "what is ...": reads an arithmetic
// expression and answers with one sentence that reads it back in words and
// gives the result, e.g. "(2 PLUS 3) TIMES 4 EQUALS TO 20".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace zv {

inline constexpr std::string_view calc_bad_equation =
    "DOESN'T COMPUTE, I THINK THERE IS A BUG IN YOUR EQUATION.";
inline constexpr std::string_view calc_brackets_too_complex =
    "CANNOT COMPUTE, BRACKETS ARE TOO COMPLEX FOR ME.";

inline constexpr std::size_t calc_max_tokens = 64;
inline constexpr int calc_max_depth = 3;

enum class CalcTokenKind : std::uint8_t { number = 0, op = 1, open = 2, close = 3 };

struct CalcToken {
  double value = 0;  // the number, or the operator character for an op
  CalcTokenKind kind = CalcTokenKind::number;
};

struct CalcTokenList {
  CalcToken items[calc_max_tokens];
  std::size_t count = 0;
};

// Splits the expression into tokens. Blanks and tabs separate; 'x' is '*'.
// A malformed number, an unknown byte or a 65th token is BadEquation.
Result<CalcTokenList> tokenizeCalc(std::string_view text);

// Recursive descent over a token list, evaluating in doubles as it goes.
struct CalcParser {
  const CalcTokenList* tokens = nullptr;
  std::size_t pos = 0;
  int depth = 0;

  Result<double> parseExpression();
  Result<double> parseTerm();
  Result<double> parseFactor();
};

// Appends the spoken form of a number: whole numbers below 10^15 in full,
// others in plain decimals rounded half up to four places, "inf" for infinity.
void writeCalcNumber(std::pmr::string& out, double value);

// The bytes the calculator trims from both ends of an expression.
std::string_view trimCalcText(std::string_view text);

// Whether "what is <rest>" is arithmetic: after trimming, non-empty, at least
// one digit, and only digits, blanks, tabs and ( ) * + - . / ^ x.
bool looksLikeCalcExpression(std::string_view rest);

// The reply for an expression: the sentence, built in `arena`, or one of the
// two fixed failure texts. Only OutOfMemory is ever returned as an error.
Result<std::string_view> calcReply(std::string_view text, std::pmr::memory_resource& arena);

}  // namespace zv
