/*
 * Tests the calculator path. tokenizeCalc turns text into number, operator and bracket tokens,
 * CalcParser reads them, and writeCalcNumber prints values. calcReply joins these into an
 * upper-case sentence ending in EQUALS TO a result, or returns one of two fixed failure texts. The
 * table tests check whole replies, including a limit of 64 tokens and a bracket depth limit.
 * Smaller tests pin the tokenizer's kinds and values, where the parser stops, number formatting,
 * the out-of-memory path and looksLikeCalcExpression.
 */
#include "app/src/calc.h"

#include "core/alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zv {
namespace {

const std::string bad(calc_bad_equation);
const std::string brackets(calc_brackets_too_complex);

// Each call gets a fresh heap-backed arena. A failed Result counts as a test failure and yields
// "<error>", which matches no expected text.
std::string reply(std::string_view text) {
  Arena arena(std::pmr::new_delete_resource());
  Result<std::string_view> r = calcReply(text, arena);
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::string(*r) : std::string("<error>");
}

// Formats a value on its own, so the number cases can be checked without an expression around
// them.
std::string number(double v) {
  std::pmr::string out;
  writeCalcNumber(out, v);
  return std::string(out);
}

struct ReplyCase {
  const char* expression;  // as the interpreter hands it over
  std::string expected;
};

TEST(CalcReply, AnswersEachExpressionWithItsSentenceOrFailureText) {
  // Operands are echoed rounded to four places, so 0.00015 reads as 0.0002 and 0.99995 as 1. Power
  // binds tighter than a leading minus and groups from the right, so 2^3^2 is 2^9 = 512. An x
  // means times. Three bracket levels are accepted, but four give the brackets text even when they
  // are unclosed.
  const ReplyCase cases[] = {
      {"(2+3)*4", "(2 PLUS 3) TIMES 4 EQUALS TO 20"},
      {"12/4", "12 DIVIDED BY 4 EQUALS TO 3"},
      {"2+2?", "2 PLUS 2 EQUALS TO 4"},
      {" 1-5", "1 MINUS 5 EQUALS TO MINUS 4"},
      {" -2^2", "MINUS 2 TO THE POWER OF 2 EQUALS TO MINUS 4"},
      {" 2^3^2", "2 TO THE POWER OF 3 TO THE POWER OF 2 EQUALS TO 512"},
      {" 2x3", "2 TIMES 3 EQUALS TO 6"},
      {" 2--3", "2 MINUS MINUS 3 EQUALS TO 5"},
      {" 1/3", "1 DIVIDED BY 3 EQUALS TO 0.3333"},
      {" .5+5.", "0.5 PLUS 5 EQUALS TO 5.5"},
      {" (((1)))", "(((1))) EQUALS TO 1"},
      {" 0-0.00001", "0 MINUS 0 EQUALS TO MINUS 0"},
      {" 2^-1", "2 TO THE POWER OF MINUS 1 EQUALS TO 0.5"},
      {" 0^0", "0 TO THE POWER OF 0 EQUALS TO 1"},
      {"\t=3 * (1+1) =?\t", "3 TIMES (1 PLUS 1) EQUALS TO 6"},
      {" (1)+(2)+(3)+(4)", "(1) PLUS (2) PLUS (3) PLUS (4) EQUALS TO 10"},
      {" 0.00015", "0.0002 EQUALS TO 0.0002"},
      {" 0.99995", "1 EQUALS TO 1"},
      {" 1-3.5", "1 MINUS 3.5 EQUALS TO MINUS 2.5"},
      {" 1/-0", bad},
      {" ((((1))))", brackets},
      {" ((((1", brackets},
      {" (((1", bad},
      {"", bad},
      {" ?", bad},
      {" 1/0", bad},
      {" 1..2", bad},
      {" .", bad},
      {" 2 % 3", bad},
      {" 2 3", bad},
      {" 2(3)", bad},
      {" (1", bad},
      {" 1)", bad},
      {" 1+", bad},
      {" *2", bad},
      {" ()", bad},
      {" 1e5", bad},
      {" 1_000", bad},
      {" 1,5", bad},
      {" 10^400", bad},
      {" (0-8)^0.5", bad},
      {" 0^-1", bad},
  };
  for (const ReplyCase& c : cases) {
    EXPECT_EQ(reply(c.expression), c.expected) << "expression: \"" << c.expression << "\"";
  }
}

// Tens of 9s overflow a double: the number reads as infinity, which is a
// valid operand as long as the result ends finite.
TEST(CalcReply, NumbersOutOfRangeBecomeInfinityOrZero) {
  std::string huge(400, '9');
  EXPECT_EQ(reply("1/" + huge), "1 DIVIDED BY inf EQUALS TO 0");
  EXPECT_EQ(reply(huge), bad);
  // The 1 sits at the 401st decimal place and underflows to zero. The value prints as 0, and
  // dividing by it is refused.
  std::string tiny = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(reply(tiny), "0 EQUALS TO 0");
  EXPECT_EQ(reply("1/" + tiny), bad);  // the divisor reads as zero
}

std::string chain(int numbers) {
  std::string text;
  // Builds "1+1+...+1": n numbers and n-1 plus signs, so 2n-1 tokens.
  for (int i = 0; i < numbers; ++i) text += i ? "+1" : "1";
  return text;
}

// The chain after a leading minus sign. Built by appending: GCC 12 warns
// falsely (-Wrestrict) inside the standard library when a literal is
// prepended to a temporary string.
std::string negatedChain(int numbers) {
  std::string text = "-";
  text += chain(numbers);
  return text;
}

TEST(CalcReply, TokenLimitIsSixtyFour) {
  // 32 numbers and 31 operators: 63 tokens.
  std::string r63 = reply(chain(32));
  // The sum of 32 ones is 32. Only the end is checked, since the echoed expression is long.
  EXPECT_EQ(r63.substr(r63.size() - 13), " EQUALS TO 32");
  // 64 tokens: a leading sign and 32 numbers with 31 operators.
  EXPECT_EQ(reply(negatedChain(32)).substr(0, 13), "MINUS 1 PLUS ");
  EXPECT_NE(reply(negatedChain(32)), bad);
  // 65 tokens.
  EXPECT_EQ(reply(chain(33)), bad);
  // The limit counts tokens, not bytes: blanks between them are free.
  EXPECT_EQ(reply("1" + std::string(500, ' ') + "+ 2"), "1 PLUS 2 EQUALS TO 3");
}

TEST(CalcTokenize, ReadsKindsAndValues) {
  Result<CalcTokenList> r = tokenizeCalc("12.5x(3)^-");
  ASSERT_TRUE(r.ok());
  // The seven tokens are 12.5, x as '*', '(', 3, ')', '^' and '-'. An operator token's value holds
  // its character.
  ASSERT_EQ(r->count, 7u);
  EXPECT_EQ(r->items[0].kind, CalcTokenKind::number);
  EXPECT_EQ(r->items[0].value, 12.5);
  EXPECT_EQ(r->items[1].kind, CalcTokenKind::op);
  EXPECT_EQ(r->items[1].value, '*');
  EXPECT_EQ(r->items[2].kind, CalcTokenKind::open);
  EXPECT_EQ(r->items[4].kind, CalcTokenKind::close);
  EXPECT_EQ(r->items[5].value, '^');
  EXPECT_EQ(r->items[6].value, '-');
  EXPECT_EQ(tokenizeCalc(" \t ")->count, 0u);
  EXPECT_EQ(tokenizeCalc("X").error(), Error::BadEquation);  // only lower-case x
  // Correctly rounded: 2^53 + 1 lies halfway between two doubles and goes to
  // the even one.
  EXPECT_EQ(tokenizeCalc("0.1")->items[0].value, 0.1);
  EXPECT_EQ(tokenizeCalc("9007199254740993")->items[0].value, 9007199254740992.0);
}

TEST(CalcParse, ReportsBracketDepthBeforeAnythingInside) {
  Result<CalcTokenList> tokens = tokenizeCalc("((((");
  ASSERT_TRUE(tokens.ok());
  CalcParser parser{&*tokens};
  EXPECT_EQ(parser.parseExpression().error(), Error::BracketsTooComplex);
  // Four opening brackets fail at once. The parser stops at position 4, just past them, having
  // read nothing inside.
  EXPECT_EQ(parser.pos, 4u);
}

TEST(CalcNumber, WritesWholeRoundedAndSpecialValues) {
  struct Case {
    double value;
    const char* text;
  };
  // Values are rounded to four decimal places with trailing zeros dropped: 2/3 gives 0.6667,
  // 0.00005 gives 0.0001 and 9.99996 gives 10. Negative zero prints as 0, and large whole values
  // print every digit instead of an exponent.
  const Case cases[] = {
      {20, "20"},
      {-7, "-7"},
      {0.5, "0.5"},
      {1.0 / 3, "0.3333"},
      {2.0 / 3, "0.6667"},
      {0.1 + 0.2, "0.3"},
      {0.00001, "0"},
      {0.00005, "0.0001"},
      {-0.0, "0"},
      {1e15, "1000000000000000"},
      {999999999999999.0, "999999999999999"},
      {1e16, "10000000000000000"},
      {std::ldexp(1.0, 60), "1152921504606847000"},
      {0.99995, "1"},
      {9.99996, "10"},
      {123.45678, "123.4568"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(c.value), c.text) << "value " << c.value;
  }
  EXPECT_EQ(number(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(number(1e-300), "0");
}

TEST(CalcReply, BigResultsAreWrittenWhole) {
  EXPECT_EQ(reply("10^15*10"), "10 TO THE POWER OF 15 TIMES 10 EQUALS TO 10000000000000000");
  EXPECT_EQ(reply("2^60"), "2 TO THE POWER OF 60 EQUALS TO 1152921504606847000");
}

// An allocator that always refuses, as an exhausted arena would.
class RefusingResource final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

// A resource that refuses every request makes a calculation that succeeds fail with OutOfMemory.
TEST(CalcReply, OutOfMemoryIsTheOnlyError) {
  RefusingResource refusing;
  EXPECT_EQ(calcReply("1+1", refusing).error(), Error::OutOfMemory);
  // The fixed failure texts need no memory.
  Result<std::string_view> failed = calcReply("1/0", refusing);
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(*failed, calc_bad_equation);
}

TEST(CalcExpressionTest, AcceptsOnlyArithmeticWithADigit) {
  EXPECT_TRUE(looksLikeCalcExpression("12/4 ?"));
  EXPECT_TRUE(looksLikeCalcExpression("= (1 + 2) x 3 ="));
  EXPECT_FALSE(looksLikeCalcExpression("love"));
  EXPECT_FALSE(looksLikeCalcExpression("x"));
  EXPECT_FALSE(looksLikeCalcExpression("()+-"));
  EXPECT_FALSE(looksLikeCalcExpression(""));
  EXPECT_FALSE(looksLikeCalcExpression("2 plus 2"));
  EXPECT_FALSE(looksLikeCalcExpression("1?2"));  // '?' only at the ends
}

}  // namespace
}  // namespace zv
