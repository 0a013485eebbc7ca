// Formula evaluator of code parts (checksums and other derived values).
//
// The synthesiser and the decoder replace references to other code parts by
// numbers and hand the remaining text to TMyParser:
//
//   "(11:+12:+13:+14:) AND 255"  --caller-->  "(23+45+1+0) AND 255"  --> 69
//
// Evaluation has two passes. Translate turns the infix text into postfix by
// operator classes (shunting-yard); Calculate runs the postfix on a value
// stack of at most kMaxStackValues values. Postfix text writes each operand as
// its source text and one space, each operator as the single character of its
// code (table in expression.cpp).
//
// Precedence classes, tightest first, each left-associative:
//   0  INT FRAC ROUND STR XOR SHR SHL
//   1  NOT AND OR MOD * /
//   2  + - (binary and unary)
//   3  = <> < > <= >=
// A prefix operator may follow any operator ("2 * -3", "a AND NOT b").
//
// Errors are reported as a status, never thrown: unbalanced parentheses, a
// missing operand or operator, more than kMaxStackValues values, a value that
// does not convert, MOD by zero. Division by zero with "/" gives 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rct::protocol {

enum class EvalStatus : std::uint8_t {
  kOk = 0,
  kSyntaxError,      // unbalanced parentheses or quotes, missing operand or operator
  kTooManyValues,    // more than kMaxStackValues values on the stack
  kConversionError,  // an operand or argument that does not convert
  kDivisionByZero,   // MOD by 0
  kNestingTooDeep,   // function arguments nested deeper than kMaxCallDepth
};

// A value: empty, a real number, an integer, a boolean or a text. Number
// literals are reals; comparisons, NOT and the integer operators (AND OR XOR
// SHL SHR MOD) give integers, which are kept in 64 bits.
using Value = std::variant<std::monostate, double, std::int64_t, bool, std::string>;

struct EvalResult {
  EvalStatus status = EvalStatus::kOk;
  Value value;  // integer 0 unless status is kOk
  bool ok() const { return status == EvalStatus::kOk; }
};

struct TranslateResult {
  EvalStatus status = EvalStatus::kOk;
  std::string postfix;  // empty unless status is kOk
  bool ok() const { return status == EvalStatus::kOk; }
};

struct Int32Result {
  EvalStatus status = EvalStatus::kOk;
  std::int32_t value = 0;
  bool ok() const { return status == EvalStatus::kOk; }
};

inline constexpr int kMaxStackValues = 32;
// IF, COPY, STRTODATE and STRTOTIME evaluate their arguments as formulas of
// their own; this bounds how deeply such calls may nest.
inline constexpr int kMaxCallDepth = 32;

// Nearest integer, halves to the even neighbour.
double RoundHalfEven(double x);

// The value as a 32-bit integer, the way formula results are used: numbers
// rounded to nearest (halves to even), texts read as numbers, empty as 0,
// booleans as 1 and 0. nullopt when out of range or not convertible.
std::optional<std::int32_t> ValueToInt32(const Value& value);

// The value's text form: reals in general format with up to 15 significant
// digits and "." as decimal separator, booleans "True"/"False", empty "".
std::string ValueToText(const Value& value);

// Not re-entrant; each decoder owns one. Repeated formula texts are served
// from a small cache of compiled programs, so a repeated Evaluate skips
// parsing; results are the same either way.
class TMyParser {
 public:
  TMyParser();
  ~TMyParser();
  TMyParser(const TMyParser&) = delete;
  TMyParser& operator=(const TMyParser&) = delete;

  // Translate, then Calculate.
  EvalResult Evaluate(std::string_view expression);
  // Evaluate, then ValueToInt32 (kConversionError when that fails).
  Int32Result EvaluateInt32(std::string_view expression);

  TranslateResult Translate(std::string_view expression);
  EvalResult Calculate(std::string_view postfix);

  struct Program;  // compiled postfix; defined in expression.cpp

 private:
  EvalResult EvaluateAt(std::string_view expression, int depth);
  EvalResult Run(const Program& program, int depth);
  EvalResult CallFunction(const Program& program, std::size_t instr, int depth);

  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace rct::protocol
