/*
 * Tests TMyParser, which turns an infix formula into a postfix string with Translate and runs that
 * string with Calculate. Evaluate gives the same result in one call, and EvaluateInt32 also rounds
 * it to 32 bits. A shared table of formulas is run both ways, and further tests pin down operator
 * codes, result types, error statuses, size limits and repeated use of one parser. Results pair a
 * status with a value, and the status matters because a failure carries 0.
 */
#include "protocol/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace rct::protocol {
namespace {

// A numeric result as a double; NaN for anything that is not a number.
double Number(const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  // NaN equals no number, so a boolean, text or empty result fails the comparison in the tests.
  return std::nan("");
}

// expected serves both numeric types, since Number turns integers into doubles. Many formulas are
// picked so that a wrong grouping shows: "6 XOR 3 + 1" is 5 + 1 = 6, while 6 XOR 4 would be 2; "7
// MOD 4 * 2" is 3 * 2 = 6, while 7 MOD 8 would be 7.
struct NumberCase {
  const char* formula;
  double expected;
};

// The examples a formula author relies on, then the precedence rules.
const NumberCase kNumberCases[] = {
    {"3 + 4 * 2", 11},
    {"(3 + 4) * 2", 14},
    {"10 - 4 - 3", 3},
    {"7 MOD 3", 1},
    {"255 AND 15", 15},
    {"1 OR 6", 7},
    {"6 XOR 3 + 1", 6},  // XOR binds tighter than "+"
    {"1 SHL 4", 16},
    {"INT 2.99999999999", 3},
    {"INT 2.5", 2},
    {"INT -2.99999999999", -3},
    {"INT 2.00000000001", 2},
    {"FRAC 2.25", 0.25},
    {"FRAC -2.75", -0.75},
    {"FRAC 3.00000000001", 0},
    {"ROUND 2.5", 2},
    {"ROUND 3.5", 4},
    {"ROUND -2.5", -2},
    {"-5 + 2", -3},
    {"2 < 3", 1},
    {"2 >= 3", 0},
    {"3 <= 3", 1},
    {"7 <> 7", 0},
    {"NOT 0", 1},
    {"NOT 4", 0},
    {"5 / 0", 0},
    {"IF(2 > 1, 10, 20)", 10},
    {"1,5 + 1", 2.5},
    {".5 + ,25", 0.75},
    {"1e3 + 1", 1001},
    // Prefix operators after any operator, as a reader expects.
    {"2 * -3", -6},
    {"2 - -3", 5},
    {"- -3", 3},
    {"1 AND NOT 0", 1},
    {"INT -2.5", -2},
    {"2 * +3", 6},
    {"NOT 1 = 0", 1},  // NOT binds tighter than "="
    {"-2 XOR 3", -1},  // unary minus sits in the additive class: -(2 XOR 3)
    {"1 + 2 = 3", 1},
    {"8 / 2 / 2", 2},
    {"7 MOD 4 * 2", 6},
    {"1 SHL 2 + 1", 5},
    // Integer operators round reals to the nearest, halves to even.
    {"2.5 AND 7", 2},
    {"3.5 AND 7", 4},
    {"-7 MOD 3", -1},  // sign of the left operand
    {"-16 SHR 2", -4},
    {"1 SHL 64", 0},
    {"(23+45+1+0) AND 255", 69},
    {"(200 + 100) AND 255", 44},
    // Keywords in any case, ";" ends the formula.
    {"7 mod 3", 1},
    {"1 + 2 ; 99", 3},
    {"((1))", 1},
    {"", 0},
    // Other names and bracketed groups are empty values, counting as 0.
    {"foo + 1", 1},
    {"[a b] + 2", 2},
    {"x[1] * 5", 0},
    {"FOO(1, 2) + 3", 3},
    {"TRUE + 1", 2},
    {"'5' + 1", 6},
    {"'2' * '3'", 6},
    // Functions.
    {"IF(1, 5, 1 MOD 0)", 5},  // only the chosen branch is evaluated
    {"IF(0, 1 MOD 0, 6)", 6},
    {"IF(0.5, 1, 2)", 2},  // the integer part of the condition
    {"IF(-1, 1, 2)", 1},
    {"IF((1 + 1) = 2, 3, 4)", 3},
    {"IF('1', 7, 8)", 7},
    {"IF (1, 2, 3) * 2", 4},
    {"IF(1, 2)", 2},
    {"IF(0, 2)", 0},  // a missing argument is an empty formula
    {"STRTODATE('2024-03-01')", 45352},
    {"STRTODATE('1899-12-30')", 0},
    {"STRTOTIME('12:00')", 0.5},
    {"STRTOTIME('06:00:00')", 0.25},
};

// Division by zero differs by operator: "5 / 0" gives 0, whereas "1 MOD 0" is an error and so
// appears in this table just inside IF branches that are not taken.
TEST(TMyParser, EvaluatesNumbers) {
  TMyParser parser;
  for (const NumberCase& c : kNumberCases) {
    const EvalResult r = parser.Evaluate(c.formula);
    // Needed before the value check: an error also carries 0, which would pass for formulas that
    // expect 0.
    ASSERT_TRUE(r.ok()) << c.formula << " status " << static_cast<int>(r.status);
    EXPECT_DOUBLE_EQ(Number(r.value), c.expected) << c.formula;
  }
}

TEST(TMyParser, CalculateOfTranslateMatchesEvaluate) {
  TMyParser parser;
  for (const NumberCase& c : kNumberCases) {
    const TranslateResult t = parser.Translate(c.formula);
    ASSERT_TRUE(t.ok()) << c.formula;
    const EvalResult r = parser.Calculate(t.postfix);
    ASSERT_TRUE(r.ok()) << c.formula;
    EXPECT_DOUBLE_EQ(Number(r.value), c.expected) << c.formula;
  }
}

TEST(TMyParser, TranslateWritesOperatorCodes) {
  struct Case {
    const char* infix;
    std::string postfix;
  };
  // Operands come out followed by a space, operators as single characters without one: "2 * -3"
  // puts 2 and 3 first, then code 9 for the minus, then *. A call is copied whole, with its
  // arguments still in infix form.
  const Case cases[] = {
      {"3 + 4 * 2", "3 4 2 *+"},
      {"(3 + 4) * 2", "3 4 +2 *"},
      {"-5 + 2", "5 \t2 +"},  // unary minus is code 9
      {"2 * -3", "2 3 \t*"},
      {"a AND NOT b", "a b \x0c\x05"},
      {"1 <> 2", std::string("1 2 \x03", 5)},
      {"x >= 1", std::string("x 1 \x01", 5)},
      {"IF (1 > 0, 10, 20) + 1", "IF(1 > 0, 10, 20) 1 +"},
      {"'a b' + 'c'", "'a b' 'c' +"},
  };
  TMyParser parser;
  for (const Case& c : cases) {
    const TranslateResult t = parser.Translate(c.infix);
    ASSERT_TRUE(t.ok()) << c.infix;
    EXPECT_EQ(t.postfix, c.postfix) << c.infix;
  }
  // Code 10 (unary plus) and spaces do nothing.
  const EvalResult r = parser.Calculate("5 \n\n");
  ASSERT_TRUE(r.ok());
  EXPECT_DOUBLE_EQ(Number(r.value), 5);
}

TEST(TMyParser, ResultTypes) {
  TMyParser parser;
  // Variant equality needs the same alternative as well as the same content, so integer 1 would
  // not match true or 1.0. Comparisons yield an integer, while AND and XOR on two booleans stay
  // boolean.
  EXPECT_EQ(parser.Evaluate("255 AND 15").value, Value{std::int64_t{15}});
  EXPECT_EQ(parser.Evaluate("2 = 2").value, Value{std::int64_t{1}});
  EXPECT_EQ(parser.Evaluate("1.5").value, Value{1.5});
  EXPECT_EQ(parser.Evaluate("TRUE AND FALSE").value, Value{false});
  EXPECT_EQ(parser.Evaluate("true XOR FALSE").value, Value{true});
  EXPECT_EQ(parser.Evaluate("foo").value, Value{});

  struct TextCase {
    const char* formula;
    const char* text;
  };
  // COPY counts from 1. A start of 0 acts like 1 here, and a start past the end gives an empty
  // string instead of an error.
  const TextCase texts[] = {
      {"'ab' + 'cd'", "abcd"},
      {"'it''s'", "it's"},
      {"'abc' + foo", "abc"},
      {"STR 2.5", "2.5"},
      {"STR (1 / 4)", "0.25"},
      {"STR (10 * 10)", "100"},
      {"STR 1e20", "1E20"},
      {"STR (1 / 100000)", "1E-5"},
      {"STR (2 = 2)", "1"},
      {"STR foo", ""},
      {"COPY('hello', 2, 3)", "ell"},
      {"COPY('hello', 0, 2)", "he"},
      {"COPY('hi', 5, 1)", ""},
      {"COPY('a,b', 1, 3)", "a,b"},  // commas inside quotes do not split
      {"COPY(12345, 2, 2)", "23"},
      {"IF(1, COPY('abc', 2, 1), 0)", "b"},
  };
  for (const TextCase& c : texts) {
    const EvalResult r = parser.Evaluate(c.formula);
    ASSERT_TRUE(r.ok()) << c.formula;
    // std::string is spelled out because a bare const char* could select the boolean alternative
    // of Value.
    EXPECT_EQ(r.value, Value{std::string(c.text)}) << c.formula;
  }
  EXPECT_EQ(parser.Evaluate("'a' < 'b'").value, Value{std::int64_t{1}});
  EXPECT_EQ(parser.Evaluate("'b' = 'b'").value, Value{std::int64_t{1}});
}

// Builds 1+(1+(...)): n ones are on the stack before the first "+".
std::string NestedSum(int n) {
  // For n = 3 this gives 1+(1+(1)), whose value is 3.
  std::string s = "1";
  for (int i = 1; i < n; ++i) s = "1+(" + s + ")";
  return s;
}

// Each call chooses the nested branch, so the value is 5 at any permitted depth.
std::string NestedIf(int n) {
  std::string s = "5";
  for (int i = 0; i < n; ++i) s = "IF(1, " + s + ", 0)";
  return s;
}

TEST(TMyParser, ReportsErrorsAndNeverGarbage) {
  struct Case {
    std::string formula;
    EvalStatus status;
  };
  // An unfinished formula is a syntax error; a value that cannot become the needed type is a
  // conversion error. 1e300 * 1e300 is too large for a double, so AND cannot round it to an
  // integer. NestedSum(33) needs one value more than the 32 that still pass below.
  const Case cases[] = {
      {"(1 + 2", EvalStatus::kSyntaxError},
      {"1 + 2)", EvalStatus::kSyntaxError},
      {"3 +", EvalStatus::kSyntaxError},
      {"* 3", EvalStatus::kSyntaxError},
      {"3 4", EvalStatus::kSyntaxError},
      {"1 + 2 NOT 3", EvalStatus::kSyntaxError},
      {"'abc", EvalStatus::kSyntaxError},
      {"[1", EvalStatus::kSyntaxError},
      {"IF(1, 2", EvalStatus::kSyntaxError},
      {"IF(1, (2, 3)", EvalStatus::kSyntaxError},
      {"1 MOD 0", EvalStatus::kDivisionByZero},
      {"1.2.3", EvalStatus::kConversionError},
      {"1e", EvalStatus::kConversionError},
      {"'abc' * 2", EvalStatus::kConversionError},
      {"IF(TRUE, 1, 2)", EvalStatus::kConversionError},  // a boolean has no number text
      {"IF(foo, 1, 2)", EvalStatus::kConversionError},
      {"1e300 * 1e300 AND 1", EvalStatus::kConversionError},
      {"STRTODATE('2023-02-29')", EvalStatus::kConversionError},
      {"STRTOTIME('24:00')", EvalStatus::kConversionError},
      {"COPY('a', 'x', 1)", EvalStatus::kConversionError},
      {NestedSum(33), EvalStatus::kTooManyValues},
      {NestedIf(kMaxCallDepth + 1), EvalStatus::kNestingTooDeep},
  };
  TMyParser parser;
  for (const Case& c : cases) {
    const EvalResult r = parser.Evaluate(c.formula);
    EXPECT_EQ(r.status, c.status) << c.formula;
    EXPECT_EQ(r.value, Value{std::int64_t{0}}) << c.formula;
    // EvaluateInt32 passes the status through unchanged, so its callers can tell the same errors
    // apart.
    EXPECT_EQ(parser.EvaluateInt32(c.formula).status, c.status) << c.formula;
  }
  EXPECT_EQ(parser.Translate("(1").status, EvalStatus::kSyntaxError);
  // Calculate checks its input itself, as postfix text need not come from Translate.
  EXPECT_EQ(parser.Calculate("1 +").status, EvalStatus::kSyntaxError);
  EXPECT_EQ(parser.Calculate("( 1").status, EvalStatus::kSyntaxError);

  // The limits themselves are fine.
  EXPECT_DOUBLE_EQ(Number(parser.Evaluate(NestedSum(32)).value), 32);
  EXPECT_DOUBLE_EQ(Number(parser.Evaluate(NestedIf(kMaxCallDepth)).value), 5);
}

TEST(TMyParser, EvaluateInt32RoundsHalvesToEven) {
  struct Case {
    const char* formula;
    std::int32_t expected;
  };
  // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2. "-2147483648" is a minus
  // applied to 2147483648, which is out of range on its own, so the range check has to follow the
  // negation. The expected value is a subtraction because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {{"5 / 2", 2},   {"7 / 2", 4},
                        {"-5 / 2", -2}, {"'12'", 12},
                        {"foo", 0},     {"2147483647", 2147483647},
                        {"1 = 1", 1},   {"-2147483648", -2147483647 - 1}};
  TMyParser parser;
  for (const Case& c : cases) {
    const Int32Result r = parser.EvaluateInt32(c.formula);
    ASSERT_TRUE(r.ok()) << c.formula;
    EXPECT_EQ(r.value, c.expected) << c.formula;
  }
  // A result out of range is reported, not wrapped or clamped.
  EXPECT_EQ(parser.EvaluateInt32("3e9").status, EvalStatus::kConversionError);
  EXPECT_EQ(parser.EvaluateInt32("'x'").status, EvalStatus::kConversionError);
}

TEST(TMyParser, RepeatedAndCollidingFormulasKeepTheirResults) {
  // More texts than cached programs, each evaluated twice between others:
  // a stale cache entry would give another formula's result.
  TMyParser parser;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::string formula =
          "(" + std::to_string(i) + "+" + std::to_string(2 * i) + ") AND 255";
      // For i = 200 the formula is (200+400) AND 255, so 600 - 512 = 88, equal to (3 * 200) & 255.
      const Int32Result r = parser.EvaluateInt32(formula);
      ASSERT_TRUE(r.ok()) << formula;
      EXPECT_EQ(r.value, (3 * i) & 255) << formula;
    }
    // An error between the rounds must not disturb later results, and must be reported again the
    // second time.
    EXPECT_EQ(parser.Evaluate("1 MOD 0").status, EvalStatus::kDivisionByZero);
  }
}

}  // namespace
}  // namespace rct::protocol
