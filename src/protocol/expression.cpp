/*
 * Evaluates formula text: infix or postfix source is compiled into a list of instructions, a check
 * then proves that the value stack stays in bounds, and a stack machine runs the list. One shared
 * scanner reads the operands and keeps a call's arguments as raw text, which is compiled and
 * evaluated one depth further down when the call runs. Programs of top-level infix texts, failed
 * ones included, are kept between calls in slots chosen by hash, while nested texts and postfix go
 * through scratch programs. These buffers belong to the parser object, so one object must not be
 * used from two threads at once.
 */
#include "protocol/expression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

#include "protocol/conversions.h"

namespace rct::protocol {
namespace {

// Operator codes: the character each operator is written as in postfix text.
enum : std::uint8_t {
  kCodeGe = 1,
  kCodeLe = 2,
  kCodeNe = 3,
  kCodeOr = 4,
  kCodeAnd = 5,
  kCodeInt = 6,
  kCodeFrac = 7,
  kCodeNeg = 9,
  kCodePos = 10,  // a no-op; postfix readers skip it like a line feed
  kCodeStr = 11,
  kCodeNot = 12,
  kCodeMod = 13,
  kCodeRound = 14,
  kCodeXor = 15,
  kCodeShr = 16,
  kCodeShl = 17,
  kCodeOpen = '(',  // only ever on the operator stack
  kCodeMul = '*',
  kCodeAdd = '+',
  kCodeSub = '-',
  kCodeDiv = '/',
  kCodeLt = '<',
  kCodeEq = '=',
  kCodeGt = '>',
};

// Precedence entry for one code. The class decides when a waiting operator is emitted, the arity
// how many values it takes from the stack.
struct OpInfo {
  std::uint8_t opClass = 0;  // smaller binds tighter
  std::uint8_t arity = 0;    // 0: not an operator code
};

constexpr std::array<OpInfo, 128> MakeOpTable() {
  std::array<OpInfo, 128> t{};
  for (auto c : {kCodeInt, kCodeFrac, kCodeRound, kCodeStr}) t[c] = {0, 1};
  // These three bind tighter than the multiplying operators: 2*3 XOR 1 is 2*(3 XOR 1), which gives
  // 4.
  for (auto c : {kCodeXor, kCodeShr, kCodeShl}) t[c] = {0, 2};
  t[kCodeNot] = {1, 1};
  // AND and OR rank with multiplication, above the comparisons, so comparisons joined by them need
  // parentheses. Without them 1=1 AND 2=2 groups as (1=(1 AND 2))=2: 1 AND 2 is 0, 1=0 is 0, and
  // 0=2 gives 0.
  for (auto c : {kCodeAnd, kCodeOr, kCodeMod, kCodeMul, kCodeDiv}) t[c] = {1, 2};
  for (auto c : {kCodeAdd, kCodeSub}) t[c] = {2, 2};
  // A sign applies after the multiplying operators to its right: -1 AND 3 is -(1 AND 3), which is
  // -1, not 3.
  for (auto c : {kCodeNeg, kCodePos}) t[c] = {2, 1};
  for (auto c : {kCodeEq, kCodeNe, kCodeLt, kCodeGt, kCodeLe, kCodeGe}) t[c] = {3, 2};
  // The class is larger than that of any operator, so the popping loop of the infix compiler stops
  // at an open parenthesis and never moves operators out of it.
  t[kCodeOpen] = {5, 0};
  return t;
}
constexpr std::array<OpInfo, 128> kOps = MakeOpTable();

constexpr OpInfo InfoOf(std::uint8_t code) {
  // Bytes from 128 up, such as those of UTF-8 text, lie outside the table and count as no
  // operator.
  return code < kOps.size() ? kOps[code] : OpInfo{};
}

constexpr bool IsPostfixOperator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code != kCodePos && code != kCodeOpen && InfoOf(code).arity != 0;
}

struct Keyword {
  std::string_view name;
  std::uint8_t code;
};
constexpr std::array<Keyword, 11> kKeywords = {{{"INT", kCodeInt},
                                                {"FRAC", kCodeFrac},
                                                {"ROUND", kCodeRound},
                                                {"STR", kCodeStr},
                                                {"XOR", kCodeXor},
                                                {"SHR", kCodeShr},
                                                {"SHL", kCodeShl},
                                                {"NOT", kCodeNot},
                                                {"AND", kCodeAnd},
                                                {"OR", kCodeOr},
                                                {"MOD", kCodeMod}}};

enum class Func : std::uint8_t { kUnknown, kIf, kCopy, kStrToDate, kStrToTime };

// Only a is folded to upper case, and only its ASCII letters, so b must be given in upper case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != b[i]) return false;
  }
  return true;
}

std::uint8_t KeywordCode(std::string_view token) {
  // The bounds are the lengths of the shortest and longest keywords, OR and ROUND. A keyword
  // outside them would never be found, so they must be widened along with the table.
  if (token.size() < 2 || token.size() > 5) return 0;
  for (const Keyword& k : kKeywords) {
    if (EqualsNoCase(token, k.name)) return k.code;
  }
  return 0;
}

Func FuncOf(std::string_view name) {
  if (EqualsNoCase(name, "IF")) return Func::kIf;
  if (EqualsNoCase(name, "COPY")) return Func::kCopy;
  if (EqualsNoCase(name, "STRTODATE")) return Func::kStrToDate;
  if (EqualsNoCase(name, "STRTOTIME")) return Func::kStrToTime;
  return Func::kUnknown;
}

constexpr bool IsExpressionBlank(char c) {
  // The cast matters where char is signed: bytes from 128 up would be negative there and pass as
  // blanks.
  return static_cast<unsigned char>(c) <= 32;
}
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that end a plain token (outside double quotes).
constexpr bool EndsToken(char c) {
  // The comma is not in this list, so 1,5 stays one token and is read as the number 1.5.
  switch (c) {
    case ' ':
    case '\r':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '[':
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kNpos = std::string_view::npos;

// 'text' with '' for a quote; returns the index after the closing quote.
std::size_t SkipSingleQuoted(std::string_view s, std::size_t pos) {
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] != '\'') continue;
    // A doubled quote belongs to the text, so both characters are stepped over. For 'a''b' at
    // position 0 the scan passes the middle pair and returns 6.
    if (i + 1 < s.size() && s[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return kNpos;
}

std::size_t SkipDoubleQuoted(std::string_view s, std::size_t pos) {
  const std::size_t close = s.find('"', pos + 1);
  return close == kNpos ? kNpos : close + 1;
}

// "[" to its matching "]"; brackets inside single or double quotes don't count.
std::size_t SkipBracketGroup(std::string_view s, std::size_t pos) {
  // pos must be on the "[" itself, so that the level is 1 before a closing bracket can be met. In
  // [a[1]] the level goes to 2, back to 1 at the inner "]", and reaches 0 at the last one.
  int level = 0;
  for (std::size_t i = pos; i < s.size();) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = c == '\'' ? SkipSingleQuoted(s, i) : SkipDoubleQuoted(s, i);
      if (i == kNpos) return kNpos;
      continue;
    }
    if (c == '[') ++level;
    if (c == ']' && --level == 0) return i + 1;
    ++i;
  }
  return kNpos;
}

// "(" to its matching ")"; parentheses inside single quotes don't count.
std::size_t SkipArgumentList(std::string_view s, std::size_t pos) {
  int level = 0;
  for (std::size_t i = pos; i < s.size();) {
    const char c = s[i];
    if (c == '\'') {
      i = SkipSingleQuoted(s, i);
      if (i == kNpos) return kNpos;
      continue;
    }
    if (c == '(') ++level;
    if (c == ')' && --level == 0) return i + 1;
    ++i;
  }
  return kNpos;
}

// A plain token from pos: "%" takes the next character whatever it is, double
// quoted parts never end it. Returns its end, or kNpos for an open quote.
std::size_t SkipToken(std::string_view s, std::size_t pos) {
  std::size_t i = pos;
  // The limit covers a "%" that is the last character of the text.
  if (i < s.size() && s[i] == '%') i = std::min(i + 2, s.size());
  while (i < s.size() && !EndsToken(s[i])) {
    if (s[i] == '"') {
      i = SkipDoubleQuoted(s, i);
      if (i == kNpos) return kNpos;
    } else {
      ++i;
    }
  }
  return i;
}

// A number in text: optional blanks, sign, digits with at most one decimal
// separator ("." or ","), optional exponent. Plain digit strings (the common
// case) are converted without a library call.
std::optional<double> ParseNumber(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsExpressionBlank(text[b])) ++b;
  while (e > b && IsExpressionBlank(text[e - 1])) --e;
  text = text.substr(b, e - b);
  // Fifteen digits stay below 2^53, so the integer sum can't overflow and its conversion to double
  // is exact.
  if (text.size() <= 15 && !text.empty() &&
      std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c); })) {
    std::int64_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    return static_cast<double>(v);
  }
  bool negative = false;
  std::size_t i = 0;
  // The sign is kept apart from the digits because from_chars rejects a leading "+". Signs matter
  // for text values such as '-5'; in a formula a sign ends the token and becomes an operator.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string normal;
  normal.reserve(text.size());
  int digits = 0;
  bool separator = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++digits;
      normal.push_back(c);
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
      // from_chars knows only the point, so a comma is rewritten. "-1,5e2" becomes "1.5e2",
      // converts to 150 and is negated at the end.
      normal.push_back('.');
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
    const std::size_t expStart = i;
    while (i < text.size() && IsDigit(text[i])) normal.push_back(text[i++]);
    // An "e" with no digits after it makes the whole text invalid instead of being ignored.
    if (i == expStart) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (ptr != normal.data() + normal.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow to infinity, underflow to zero, the way a plain conversion does.
    const auto exp = normal.find('e');
    const bool tiny = exp != std::string::npos && normal[exp + 1] == '-';
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<std::int64_t> RoundToInt64(double x) {
  const double r = RoundHalfEven(x);
  // 2^63: doubles at or above it (and NaN) have no 64-bit integer.
  constexpr double kTwo63 = 9223372036854775808.0;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. The lower bound is inclusive because -2^63 itself fits.
  if (!(r >= -kTwo63 && r < kTwo63)) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

std::optional<double> ToReal(const Value& v) {
  // The cases follow the order of the variant's alternatives: empty, real, integer, boolean, text.
  // An empty value counts as 0, while text must hold a number or the conversion fails.
  switch (v.index()) {
    case 0:
      return 0.0;
    case 1:
      return std::get<double>(v);
    case 2:
      return static_cast<double>(std::get<std::int64_t>(v));
    case 3:
      return std::get<bool>(v) ? 1.0 : 0.0;
    default:
      return ParseNumber(std::get<std::string>(v));
  }
}

std::optional<std::int64_t> ToInteger(const Value& v) {
  switch (v.index()) {
    case 0:
      return 0;
    case 2:
      // Integers are returned directly, because a detour through double would lose digits above
      // 2^53. Reals and numeric text are rounded half to even, so 2.5 gives 2 and 3.5 gives 4.
      return std::get<std::int64_t>(v);
    case 3:
      return std::get<bool>(v) ? 1 : 0;
    default: {
      const auto r = ToReal(v);
      if (!r) return std::nullopt;
      return RoundToInt64(*r);
    }
  }
}

bool IsText(const Value& v) {
  return std::holds_alternative<std::string>(v);
}
bool IsTextOrEmpty(const Value& v) {
  // An empty value passes both this test and the integral one: next to text it acts as text
  // without characters, next to an integer as 0.
  return v.index() == 0 || IsText(v);
}
bool IsIntegral(const Value& v) {
  return v.index() == 0 || v.index() == 2 || v.index() == 3;
}

std::string RealToText(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  // Negative zero also compares equal to 0, so it is written without a sign.
  if (x == 0) return "0";
  char buf[40];
  // Fifteen significant digits hide binary rounding noise: 0.1+0.2 is written as 0.3.
  const int n = std::snprintf(buf, sizeof buf, "%.15G", x);
  std::string s(buf, static_cast<std::size_t>(n));
  // "1E+15" -> "1E15", "1E-05" -> "1E-5".
  const auto e = s.find('E');
  if (e != std::string::npos) {
    std::string exponent = s.substr(e + 1);
    const bool minus = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    const auto firstNonZero = exponent.find_first_not_of('0');
    exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
    s = s.substr(0, e + 1) + (minus ? "-" : "") + exponent;
  }
  return s;
}

Value IntegerValue(std::int64_t v) {
  return Value{v};
}

// Days since 1899-12-30 of a proleptic Gregorian date.
std::int64_t DayNumber(int year, int month, int day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end. That way the month lengths follow one formula without a leap year case.
  const int y = year - (month <= 2 ? 1 : 0);
  // Years are split into blocks of 400, which have 146097 days each. The shift by 399 makes the
  // division round down for negative years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // The first term is the number of days before month mp, counted from March: for April, mp is 1
  // and 155/5 gives 31.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 2000-01-01: y is 1999, era 4, yoe 399, doy 306 and doe 146037, which makes 10957
  // days since 1970 and 36526 in the result.
  const std::int64_t daysSince1970 = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return daysSince1970 + 25569;  // 1899-12-30 is 25569 days before 1970-01-01
}

// Reads up to maxDigits decimal digits; false when there are none.
bool ReadNumberField(std::string_view s, std::size_t& i, int maxDigits, int& out) {
  const std::size_t start = i;
  out = 0;
  // Reading stops at maxDigits and leaves further digits for the caller, whose check for a
  // separator or the end of the text then fails. The limit also keeps out from overflowing.
  while (i < s.size() && IsDigit(s[i]) && static_cast<int>(i - start) < maxDigits) {
    out = out * 10 + (s[i++] - '0');
  }
  return i != start;
}

// The system's date format: year-month-day ("-", "/" or "." between).
std::optional<double> ParseDate(std::string_view s) {
  s = TrimBlanks(s);
  std::size_t i = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  // One to four digits are accepted and taken as they stand: 24 is the year 24, not 2024.
  if (!ReadNumberField(s, i, 4, year)) return std::nullopt;
  if (i >= s.size() || (s[i] != '-' && s[i] != '/' && s[i] != '.')) return std::nullopt;
  const char sep = s[i++];
  // The second separator must equal the first, so 2024-05/06 is refused.
  if (!ReadNumberField(s, i, 2, month) || i >= s.size() || s[i++] != sep) return std::nullopt;
  if (!ReadNumberField(s, i, 2, day) || i != s.size()) return std::nullopt;
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The order matters: the month is checked before it is used as an index into kDays. The table
  // allows 29 days in February, and the last condition takes that day back outside leap years.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap)) {
    return std::nullopt;
  }
  return static_cast<double>(DayNumber(year, month, day));
}

// The system's time format: hours:minutes[:seconds[.milliseconds]], 24 hours.
std::optional<double> ParseTime(std::string_view s) {
  s = TrimBlanks(s);
  std::size_t i = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milli = 0;
  if (!ReadNumberField(s, i, 2, hour) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!ReadNumberField(s, i, 2, minute)) return std::nullopt;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ReadNumberField(s, i, 2, second)) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
      ++i;
      // The digits are a count of milliseconds, not a decimal fraction: ".5" adds 5 milliseconds.
      if (!ReadNumberField(s, i, 3, milli)) return std::nullopt;
    }
  }
  if (i != s.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // The result is a fraction of a day, so it can be added to a date: 12:00 is 43200/86400, or 0.5.
  return ((hour * 60.0 + minute) * 60.0 + second + milli / 1000.0) / 86400.0;
}

std::string Unquote(std::string_view quoted) {
  std::string s;
  // The text must include both of its quotes, as the scanner delivers it; anything shorter would
  // make this subtraction or the loop go wrong. A quote inside is then the first of a pair, so
  // skipping one character drops its double.
  const std::size_t end = quoted.size() - 1;  // the closing quote
  for (std::size_t i = 1; i < end; ++i) {
    s.push_back(quoted[i]);
    if (quoted[i] == '\'') ++i;  // '' stands for one quote
  }
  return s;
}

// Arguments of a call: commas at the top parenthesis level, outside single
// quotes; at most three are used.
std::size_t SplitArguments(std::string_view args, std::array<std::string_view, 3>& out) {
  std::size_t count = 0;
  std::size_t start = 0;
  int level = 0;
  // The loop ends once three arguments are found, and later ones are ignored. A comma at the top
  // level separates arguments even between digits, so a decimal comma needs its own parentheses,
  // as in IF((1,5)>1,2,3).
  for (std::size_t i = 0; i < args.size() && count < out.size();) {
    const char c = args[i];
    if (c == '\'') {
      const std::size_t next = SkipSingleQuoted(args, i);
      i = next == kNpos ? args.size() : next;
      continue;
    }
    if (c == '(') ++level;
    if (c == ')') --level;
    if (c == ',' && level == 0) {
      out[count++] = args.substr(start, i - start);
      start = i + 1;
    }
    ++i;
  }
  // The last argument has no comma after it. A call with nothing between its parentheses therefore
  // still has one argument, which is blank.
  if (count < out.size()) out[count++] = args.substr(start);
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiled postfix

enum class InstrKind : std::uint8_t {
  kNumber,
  kBadNumber,  // a number token that does not convert: a conversion error when run
  kText,
  kBool,
  kEmpty,  // any other name, a bracketed group, an unknown function
  kCall,
  kOperator,
};

// One step of a compiled program. Source text is held as offsets instead of views, so an
// instruction is only meaningful together with the Program whose source it was read from.
struct Instr {
  InstrKind kind = InstrKind::kEmpty;
  std::uint8_t code = 0;  // operator code, or Func of a call
  bool boolean = false;
  double number = 0;
  std::size_t begin = 0;  // operand source text, or the name of a call
  std::size_t length = 0;
  std::size_t argsBegin = 0;  // a call's text between its parentheses
  std::size_t argsLength = 0;
};

struct TMyParser::Program {
  std::string source;
  std::vector<Instr> code;
  // A failed compilation is stored here too and is returned by each run of the program, so a
  // faulty formula that is asked for again need not be compiled again.
  EvalStatus status = EvalStatus::kOk;  // structural check done when compiled
  bool valid = false;                   // holds the program of `source`

  std::string_view Text(std::size_t b, std::size_t n) const {
    return std::string_view(source).substr(b, n);
  }
};

namespace {

using Program = TMyParser::Program;

// Reads one operand at pos (which is not blank). In infix mode a keyword
// becomes an operator (returned in keywordCode) and a name may be separated
// from its "(" by spaces. Returns the end, or kNpos on an open quote, bracket
// or argument list.
std::size_t ReadOperand(const Program& p, std::size_t pos, bool infix, Instr& out,
                        std::uint8_t& keywordCode) {
  const std::string_view s = p.source;
  keywordCode = 0;
  out = Instr{};
  out.begin = pos;
  const char first = s[pos];
  if (first == '\'') {
    const std::size_t end = SkipSingleQuoted(s, pos);
    if (end == kNpos) return kNpos;
    out.kind = InstrKind::kText;
    out.length = end - pos;
    return end;
  }
  if (first == '[') {
    const std::size_t end = SkipBracketGroup(s, pos);
    if (end == kNpos) return kNpos;
    out.kind = InstrKind::kEmpty;
    out.length = end - pos;
    return end;
  }
  const std::size_t tokenEnd = SkipToken(s, pos);
  if (tokenEnd == kNpos) return kNpos;
  std::size_t end = tokenEnd;
  // A bracket group directly after a token belongs to the same operand. It also keeps the token
  // from being taken as a keyword or a boolean below.
  if (end < s.size() && s[end] == '[') {
    end = SkipBracketGroup(s, end);
    if (end == kNpos) return kNpos;
  }
  out.length = end - pos;
  const std::string_view token = s.substr(pos, end - pos);
  // The first character alone decides that this is a number. A token such as 1A becomes
  // kBadNumber, which lets the formula compile and fails only when that instruction is reached.
  if (IsDigit(first) || first == ',' || first == '.') {
    const auto v = ParseNumber(token);
    out.kind = v ? InstrKind::kNumber : InstrKind::kBadNumber;
    out.number = v.value_or(0.0);
    return end;
  }
  // Keywords are tested before the search for "(", so INT(2.5) is the prefix operator applied to a
  // group and not a function call.
  if (infix && end == tokenEnd) {
    keywordCode = KeywordCode(token);
    if (keywordCode != 0) return end;
  }
  std::size_t paren = end;
  if (infix) {
    while (paren < s.size() && s[paren] == ' ') ++paren;
  }
  if (paren < s.size() && s[paren] == '(') {
    const std::size_t close = SkipArgumentList(s, paren);
    if (close == kNpos) return kNpos;
    out.kind = InstrKind::kCall;
    out.code = static_cast<std::uint8_t>(FuncOf(token));
    out.argsBegin = paren + 1;
    // close is the index after the ")", so both parentheses are subtracted: in IF(1) paren is 2,
    // close is 5 and the length is 1.
    out.argsLength = close - paren - 2;
    return close;
  }
  if (end == tokenEnd && (EqualsNoCase(token, "TRUE") || EqualsNoCase(token, "FALSE"))) {
    out.kind = InstrKind::kBool;
    // The token is known to be TRUE or FALSE here, so its length tells them apart.
    out.boolean = token.size() == 4;
  } else {
    out.kind = InstrKind::kEmpty;
  }
  return end;
}

// Value-stack check of a compiled program: every operator finds its operands,
// at most kMaxStackValues values, and at most one value is left.
EvalStatus CheckStack(const Program& p) {
  // Simulates only the depth of the stack. Run indexes its fixed array without checks of its own
  // and relies on this result.
  int depth = 0;
  for (const Instr& in : p.code) {
    if (in.kind != InstrKind::kOperator) {
      if (++depth > kMaxStackValues) return EvalStatus::kTooManyValues;
      continue;
    }
    const int arity = InfoOf(in.code).arity;
    if (in.code == kCodePos) continue;
    if (depth < arity) return EvalStatus::kSyntaxError;
    // A unary operator leaves the depth as it was, a binary one turns two values into one.
    depth -= arity - 1;
  }
  // A depth of 0 is accepted, since a blank formula evaluates to 0. Two operands with no operator
  // between them leave 2 and are refused.
  return depth <= 1 ? EvalStatus::kOk : EvalStatus::kSyntaxError;
}

Instr OperatorInstr(std::uint8_t code) {
  Instr in;
  in.kind = InstrKind::kOperator;
  in.code = code;
  return in;
}

// Infix text -> program, by operator classes.
EvalStatus CompileInfix(Program& p, std::vector<std::uint8_t>& ops) {
  // Operands go straight to the program, while operators wait on ops until one that binds no
  // tighter, a ")" or the end of the text releases them. A missing operand is not noticed here;
  // CheckStack finds it.
  p.code.clear();
  ops.clear();
  const std::string_view s = p.source;
  // Tells a sign from a binary plus or minus: with no operand before it, "-" negates.
  bool afterOperand = false;

  auto place = [&](std::uint8_t code) {
    const OpInfo info = InfoOf(code);
    // A prefix operator has no left operand to wait for: it never pops.
    if (info.arity == 2 && !ops.empty() && info.opClass >= InfoOf(ops.back()).opClass) {
      // Equal classes are popped too, which groups from the left: 8-3-2 becomes 8 3 - 2 - and
      // gives 3. In 2+3*4 the "*" has a smaller class than the waiting "+", so nothing is popped
      // and the product is emitted first.
      while (!ops.empty() && InfoOf(ops.back()).opClass <= info.opClass) {
        p.code.push_back(OperatorInstr(ops.back()));
        ops.pop_back();
      }
    }
    ops.push_back(code);
    afterOperand = false;
  };

  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos];
    if (c == ' ' || c == '\r') {
      ++pos;
      continue;
    }
    if (c == ';') break;
    if (c == '(') {
      ops.push_back(kCodeOpen);
      afterOperand = false;
      ++pos;
      continue;
    }
    if (c == ')') {
      while (!ops.empty() && ops.back() != kCodeOpen) {
        p.code.push_back(OperatorInstr(ops.back()));
        ops.pop_back();
      }
      if (ops.empty()) return EvalStatus::kSyntaxError;  // no "(" to close
      // afterOperand stays as the contents of the parentheses left it, so the minus in (2)-3 is
      // binary.
      ops.pop_back();
      ++pos;
      continue;
    }
    if (c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>') {
      auto code = static_cast<std::uint8_t>(c);
      const char next = pos + 1 < s.size() ? s[pos + 1] : '\0';
      ++pos;
      // The two-character comparisons are tested first. Otherwise the second character would be
      // read as an operator of its own.
      if (c == '<' && next == '>') {
        code = kCodeNe;
        ++pos;
      } else if (c == '<' && next == '=') {
        code = kCodeLe;
        ++pos;
      } else if (c == '>' && next == '=') {
        code = kCodeGe;
        ++pos;
      } else if (!afterOperand && c == '-') {
        code = kCodeNeg;
      } else if (!afterOperand && c == '+') {
        code = kCodePos;
      }
      place(code);
      continue;
    }
    while (pos < s.size() && IsExpressionBlank(s[pos])) ++pos;
    // After the blanks there may be a character that the branches above handle, so control goes
    // back to the top. Only "[" goes on, because it opens an operand.
    if (pos == s.size() || (EndsToken(s[pos]) && s[pos] != '[')) continue;
    Instr operand;
    std::uint8_t keyword = 0;
    const std::size_t end = ReadOperand(p, pos, true, operand, keyword);
    if (end == kNpos) return EvalStatus::kSyntaxError;
    pos = end;
    if (keyword != 0) {
      place(keyword);
    } else {
      p.code.push_back(operand);
      afterOperand = true;
    }
  }
  // What still waits binds tighter towards the top or is a prefix operator, so plain popping gives
  // the right order: 1+2*3 ends as 1 2 3 * +.
  while (!ops.empty()) {
    if (ops.back() == kCodeOpen) return EvalStatus::kSyntaxError;  // "(" never closed
    p.code.push_back(OperatorInstr(ops.back()));
    ops.pop_back();
  }
  return EvalStatus::kOk;
}

// Postfix text -> program.
EvalStatus CompilePostfix(Program& p) {
  p.code.clear();
  const std::string_view s = p.source;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos];
    // Must come before the blank test: the operator codes up to 17 are control characters, which
    // that test accepts as well. In postfix text a tab is thus negation and a carriage return is
    // MOD.
    if (IsPostfixOperator(c)) {
      p.code.push_back(OperatorInstr(static_cast<std::uint8_t>(c)));
      ++pos;
      continue;
    }
    if (IsExpressionBlank(c)) {  // a space, the unary plus (code 10) and other blanks do nothing
      ++pos;
      continue;
    }
    if (c == '(' || c == ')') return EvalStatus::kSyntaxError;
    Instr operand;
    std::uint8_t keyword = 0;
    // With infix off, keywords are plain names, since operators are written as codes here, and a
    // "(" must follow its function name directly.
    const std::size_t end = ReadOperand(p, pos, false, operand, keyword);
    if (end == kNpos) return EvalStatus::kSyntaxError;
    p.code.push_back(operand);
    pos = end;
  }
  return EvalStatus::kOk;
}

void RenderPostfix(const Program& p, std::string& out) {
  out.clear();
  // Writes the operands from their source text, so numbers and quoted texts keep their spelling.
  // Spaces between a function name and its "(" are dropped, because the postfix reader does not
  // allow them there.
  for (const Instr& in : p.code) {
    if (in.kind == InstrKind::kOperator) {
      out.push_back(static_cast<char>(in.code));
    } else if (in.kind == InstrKind::kCall) {
      out.append(p.Text(in.begin, in.length));
      out.push_back('(');
      out.append(p.Text(in.argsBegin, in.argsLength));
      out.append(") ");
    } else {
      out.append(p.Text(in.begin, in.length));
      // The space is needed: control codes don't end a token, so an operator code written directly
      // after a name or number would be read as part of it.
      out.push_back(' ');
    }
  }
}

// ---------------------------------------------------------------------------
// Operators

EvalStatus ApplyUnary(std::uint8_t code, Value& v) {
  switch (code) {
    case kCodePos:
      return EvalStatus::kOk;
    case kCodeStr:
      v = ValueToText(v);
      return EvalStatus::kOk;
    case kCodeNeg:
      if (IsIntegral(v)) {
        const std::int64_t i = *ToInteger(v);
        // The smallest 64-bit integer has no positive counterpart. It leaves the switch and is
        // negated as a real, giving 2^63.
        if (i != std::numeric_limits<std::int64_t>::min()) {
          v = IntegerValue(-i);
          return EvalStatus::kOk;
        }
      }
      break;
    default:
      break;
  }
  const auto x = ToReal(v);
  if (!x) return EvalStatus::kConversionError;
  switch (code) {
    case kCodeNeg:
      // Subtracting from 0.0 makes the negation of zero a positive zero, which a plain minus would
      // not.
      v = 0.0 - *x;
      break;
    case kCodeNot:
      v = IntegerValue(*x == 0 ? 1 : 0);
      break;
    case kCodeInt: {
      const double nearest = RoundHalfEven(*x);
      // A value within 1e-10 of a whole number counts as that number, so 7.999999999999999 gives
      // 8. Others are cut towards zero: -2.7 gives -2.
      v = std::fabs(*x - nearest) <= 1e-10 ? nearest : std::trunc(*x);
      break;
    }
    case kCodeFrac: {
      const double nearest = RoundHalfEven(*x);
      // Uses the same tolerance as INT, so that the two parts agree. The fraction keeps the sign
      // of the value: -2.7 gives -0.7.
      v = std::fabs(*x - nearest) <= 1e-10 ? 0.0 : *x - std::trunc(*x);
      break;
    }
    case kCodeRound:
      v = RoundHalfEven(*x);
      break;
    default:
      return EvalStatus::kSyntaxError;
  }
  return EvalStatus::kOk;
}

EvalStatus ApplyInteger(std::uint8_t code, Value& left, const Value& right) {
  // AND, OR and XOR of two booleans stay boolean. With one boolean and another kind of value, the
  // bits are combined instead: TRUE AND 3 is 1 AND 3, which gives the integer 1.
  if (code != kCodeMod && code != kCodeShl && code != kCodeShr &&
      std::holds_alternative<bool>(left) && std::holds_alternative<bool>(right)) {
    const bool a = std::get<bool>(left);
    const bool b = std::get<bool>(right);
    left = code == kCodeAnd ? (a && b) : code == kCodeOr ? (a || b) : (a != b);
    return EvalStatus::kOk;
  }
  const auto a = ToInteger(left);
  const auto b = ToInteger(right);
  if (!a || !b) return EvalStatus::kConversionError;
  std::int64_t r = 0;
  switch (code) {
    case kCodeAnd:
      r = *a & *b;
      break;
    case kCodeOr:
      r = *a | *b;
      break;
    case kCodeXor:
      r = *a ^ *b;
      break;
    case kCodeMod:
      if (*b == 0) return EvalStatus::kDivisionByZero;
      // The remainder takes the sign of the left operand: (-7) MOD 3 is -1.
      r = *b == -1 ? 0 : *a % *b;  // INT64_MIN % -1 traps
      break;
    case kCodeShl:
      // Shifting the unsigned form avoids signed overflow. Counts outside 0 to 63 are undefined in
      // C++, so they get a fixed result here and in SHR.
      r = (*b < 0 || *b > 63) ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(*a) << *b);
      break;
    default:  // kCodeShr: arithmetic, the floor of a / 2^b
      // A negative number keeps its sign bits: (-5) SHR 1 is -3. For a count out of range the
      // result is what is left once all value bits are gone, -1 or 0.
      r = (*b < 0 || *b > 63) ? (*a < 0 ? -1 : 0) : (*a >> *b);
      break;
  }
  left = IntegerValue(r);
  return EvalStatus::kOk;
}

EvalStatus ApplyCompare(std::uint8_t code, Value& left, const Value& right) {
  int order = 0;  // -1, 0, 1; 2 when unordered (NaN)
  // Text is compared byte by byte only when no number or boolean takes part: '10'<'9' is true.
  // Against a number the text is converted, so '10'<9 is false.
  if ((IsText(left) || IsText(right)) && IsTextOrEmpty(left) && IsTextOrEmpty(right)) {
    const std::string_view a = IsText(left) ? std::string_view(std::get<std::string>(left)) : "";
    const std::string_view b = IsText(right) ? std::string_view(std::get<std::string>(right)) : "";
    const int c = a.compare(b);
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    const auto a = ToReal(left);
    const auto b = ToReal(right);
    if (!a || !b) return EvalStatus::kConversionError;
    // With NaN all three comparisons fail, and the 2 makes "<>" the only operator that yields
    // true.
    order = *a < *b ? -1 : *a > *b ? 1 : *a == *b ? 0 : 2;
  }
  bool r = false;
  switch (code) {
    case kCodeEq:
      r = order == 0;
      break;
    case kCodeNe:
      r = order != 0;
      break;
    case kCodeLt:
      r = order == -1;
      break;
    case kCodeGt:
      r = order == 1;
      break;
    case kCodeLe:
      r = order == -1 || order == 0;
      break;
    default:  // kCodeGe
      r = order == 1 || order == 0;
      break;
  }
  // The result is the integer 1 or 0, not a boolean. IF depends on this, since it can't read a
  // boolean as its condition.
  left = IntegerValue(r ? 1 : 0);
  return EvalStatus::kOk;
}

EvalStatus ApplyBinary(std::uint8_t code, Value& left, const Value& right) {
  switch (code) {
    case kCodeAnd:
    case kCodeOr:
    case kCodeXor:
    case kCodeMod:
    case kCodeShl:
    case kCodeShr:
      return ApplyInteger(code, left, right);
    case kCodeEq:
    case kCodeNe:
    case kCodeLt:
    case kCodeGt:
    case kCodeLe:
    case kCodeGe:
      return ApplyCompare(code, left, right);
    default:
      break;
  }
  // Plus joins only when neither side is a number or boolean: '2'+'3' is the text 23, while '2'+3
  // is the number 5.
  if (code == kCodeAdd && IsTextOrEmpty(left) && IsTextOrEmpty(right) &&
      (IsText(left) || IsText(right))) {
    // An empty left side must first become text, or std::get would throw on the next line.
    if (!IsText(left)) left = std::string();
    if (IsText(right)) std::get<std::string>(left) += std::get<std::string>(right);
    return EvalStatus::kOk;
  }
  // Integers are added, subtracted and multiplied exactly. On overflow the operation is done again
  // in reals below, so the result loses precision but does not wrap. Division is left out, so 7/2
  // gives 3.5.
  if (code != kCodeDiv && IsIntegral(left) && IsIntegral(right)) {
    const std::int64_t a = *ToInteger(left);
    const std::int64_t b = *ToInteger(right);
    std::int64_t r = 0;
    const bool overflow = code == kCodeAdd   ? __builtin_add_overflow(a, b, &r)
                          : code == kCodeSub ? __builtin_sub_overflow(a, b, &r)
                                             : __builtin_mul_overflow(a, b, &r);
    if (!overflow) {
      left = IntegerValue(r);
      return EvalStatus::kOk;
    }
  }
  const auto a = ToReal(left);
  const auto b = ToReal(right);
  if (!a || !b) return EvalStatus::kConversionError;
  switch (code) {
    case kCodeAdd:
      left = *a + *b;
      break;
    case kCodeSub:
      left = *a - *b;
      break;
    case kCodeMul:
      left = *a * *b;
      break;
    default:  // kCodeDiv: a zero divisor gives 0
      left = *b == 0 ? 0.0 : *a / *b;
      break;
  }
  return EvalStatus::kOk;
}

// The hash only picks a cache slot. Two texts with the same slot are told apart by comparing the
// source.
std::uint64_t HashText(std::string_view s) {
  std::uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public helpers

double RoundHalfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  // x/2 then ends in .25 or .75 and rounds to the nearer integer, whose double is even: 2.5 gives
  // 2*round(1.25) = 2, and 3.5 gives 2*round(1.75) = 4.
  if (std::fabs(x - r) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

std::optional<std::int32_t> ValueToInt32(const Value& value) {
  // The value is rounded to 64 bits first and then checked against the 32-bit range, so a value
  // that doesn't fit gives no result instead of a truncated one.
  const auto v = ToInteger(value);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

std::string ValueToText(const Value& value) {
  switch (value.index()) {
    case 0:
      return {};
    case 1:
      return RealToText(std::get<double>(value));
    case 2:
      return std::to_string(std::get<std::int64_t>(value));
    case 3:
      return std::get<bool>(value) ? "True" : "False";
    default:
      return std::get<std::string>(value);
  }
}

// ---------------------------------------------------------------------------
// TMyParser

// Compiled programs of recent formula texts, direct-mapped by hash; each slot
// reuses its buffers, so evaluating a new text allocates nothing once warm.
// Nested evaluations (function arguments) use one scratch program per depth
// so that they never overwrite a program that is still running.
struct TMyParser::Cache {
  static constexpr std::size_t kSlots = 64;
  std::array<Program, kSlots> slots;
  // Held by pointer so that a program keeps its address when the vector grows: an outer program is
  // still running while deeper calls add entries.
  std::vector<std::unique_ptr<Program>> scratch;  // by call depth
  // One stack serves every depth, because compiling is finished before the program runs and nested
  // texts are compiled.
  std::vector<std::uint8_t> ops;                  // operator stack of the compiler

  Program& Scratch(int depth) {
    const auto d = static_cast<std::size_t>(depth);
    while (scratch.size() <= d) scratch.push_back(std::make_unique<Program>());
    return *scratch[d];
  }
};

TMyParser::TMyParser() : cache_(std::make_unique<Cache>()) {}
TMyParser::~TMyParser() = default;

EvalResult TMyParser::Evaluate(std::string_view expression) {
  return EvaluateAt(expression, 0);
}

Int32Result TMyParser::EvaluateInt32(std::string_view expression) {
  const EvalResult r = Evaluate(expression);
  if (!r.ok()) return {r.status, 0};
  const auto v = ValueToInt32(r.value);
  if (!v) return {EvalStatus::kConversionError, 0};
  return {EvalStatus::kOk, *v};
}

EvalResult TMyParser::EvaluateAt(std::string_view expression, int depth) {
  // The top level is depth 0, so calls nested exactly kMaxCallDepth deep are still evaluated.
  if (depth > kMaxCallDepth) return {EvalStatus::kNestingTooDeep, IntegerValue(0)};
  Program* p = nullptr;
  if (depth == 0) {
    p = &cache_->slots[HashText(expression) % Cache::kSlots];
    // Only the compiled form is reused. The program runs again, and the arguments of its calls are
    // compiled again from their text.
    if (p->valid && p->source == expression) return Run(*p, depth);
  } else {
    p = &cache_->Scratch(depth);
  }
  // Cleared before the source changes, so that if an allocation throws halfway, the slot is not
  // later taken for a finished program of the new text.
  p->valid = false;
  p->source.assign(expression);
  p->status = CompileInfix(*p, cache_->ops);
  if (p->status == EvalStatus::kOk) p->status = CheckStack(*p);
  p->valid = true;
  return Run(*p, depth);
}

TranslateResult TMyParser::Translate(std::string_view expression) {
  // Translate and Calculate use the scratch program of depth 0, which nested calls never touch.
  // The hashed slots are left alone because they are matched by text alone, and the same text
  // means different things in infix and postfix.
  Program& p = cache_->Scratch(0);
  p.valid = false;
  p.source.assign(expression);
  // The stack check is not made here, so a formula such as 2+ is translated, and its missing
  // operand is reported when the postfix is calculated.
  const EvalStatus status = CompileInfix(p, cache_->ops);
  if (status != EvalStatus::kOk) return {status, {}};
  TranslateResult r;
  RenderPostfix(p, r.postfix);
  return r;
}

EvalResult TMyParser::Calculate(std::string_view postfix) {
  Program& p = cache_->Scratch(0);
  p.valid = false;
  p.source.assign(postfix);
  p.status = CompilePostfix(p);
  if (p.status == EvalStatus::kOk) p.status = CheckStack(p);
  return Run(p, 0);
}

EvalResult TMyParser::Run(const Program& p, int depth) {
  if (p.status != EvalStatus::kOk) return {p.status, IntegerValue(0)};
  // Depths were checked when compiling: no operator under-runs the stack and
  // no more than kMaxStackValues values are ever held.
  std::array<Value, kMaxStackValues> stack;
  // sp is the number of values held, so the top one is at sp - 1.
  int sp = 0;
  for (std::size_t k = 0; k < p.code.size(); ++k) {
    const Instr& in = p.code[k];
    switch (in.kind) {
      case InstrKind::kNumber:
        stack[sp++] = in.number;
        break;
      case InstrKind::kBadNumber:
        return {EvalStatus::kConversionError, IntegerValue(0)};
      case InstrKind::kText:
        stack[sp++] = Unquote(p.Text(in.begin, in.length));
        break;
      case InstrKind::kBool:
        stack[sp++] = in.boolean;
        break;
      case InstrKind::kEmpty:
        stack[sp++] = std::monostate{};
        break;
      case InstrKind::kCall: {
        EvalResult r = CallFunction(p, k, depth);
        if (!r.ok()) return r;
        stack[sp++] = std::move(r.value);
        break;
      }
      case InstrKind::kOperator: {
        const OpInfo info = InfoOf(in.code);
        EvalStatus status = EvalStatus::kOk;
        if (in.code == kCodePos) break;
        if (info.arity == 1) {
          status = ApplyUnary(in.code, stack[sp - 1]);
        } else {
          // The result replaces the left operand. The right one stays in its place above the top
          // until a later push overwrites it.
          status = ApplyBinary(in.code, stack[sp - 2], stack[sp - 1]);
          --sp;
        }
        if (status != EvalStatus::kOk) return {status, IntegerValue(0)};
        break;
      }
    }
  }
  // No value is left when the source holds no operands, for example when it is blank or a missing
  // argument. The result is then the integer 0, not an empty value.
  if (sp == 0) return {EvalStatus::kOk, IntegerValue(0)};
  return {EvalStatus::kOk, std::move(stack[0])};
}

EvalResult TMyParser::CallFunction(const Program& p, std::size_t instr, int depth) {
  const Instr& in = p.code[instr];
  const auto func = static_cast<Func>(in.code);
  // An unknown function gives an empty value without evaluating its arguments, so errors in them
  // don't show.
  if (func == Func::kUnknown) return {EvalStatus::kOk, Value{}};
  // Arguments are evaluated one at a time; each nested evaluation compiles
  // into the scratch program of the next depth, so take the texts first.
  std::array<std::string_view, 3> args{};
  const std::size_t count = SplitArguments(p.Text(in.argsBegin, in.argsLength), args);
  auto arg = [&](std::size_t i) -> EvalResult {
    // An argument that was not given is evaluated as blank text and becomes 0: IF(0,5) gives 0.
    // The views in args stay valid because deeper calls write only to the programs of greater
    // depths.
    return EvaluateAt(i < count ? args[i] : std::string_view(), depth + 1);
  };
  auto fail = [](EvalStatus s) { return EvalResult{s, IntegerValue(0)}; };

  switch (func) {
    case Func::kIf: {
      EvalResult cond = arg(0);
      if (!cond.ok()) return cond;
      // The condition is read through its text form: a boolean does not convert.
      const auto x = ParseNumber(ValueToText(cond.value));
      if (!x) return fail(EvalStatus::kConversionError);
      // Only the chosen branch is compiled and evaluated, so IF(1,2,5 MOD 0) gives 2 without an
      // error. The condition is cut to an integer first, which makes 0.5 false.
      return arg(std::trunc(*x) != 0 ? 1 : 2);
    }
    case Func::kCopy: {
      EvalResult text = arg(0);
      if (!text.ok()) return text;
      EvalResult index = arg(1);
      if (!index.ok()) return index;
      EvalResult length = arg(2);
      if (!length.ok()) return length;
      const auto i = ValueToInt32(index.value);
      const auto n = ValueToInt32(length.value);
      if (!i || !n) return fail(EvalStatus::kConversionError);
      const std::string s = ValueToText(text.value);
      // Positions count from 1 and in bytes, and a position below 1 is taken as 1.
      // COPY('abcdef',2,3) starts at offset 1 and gives bcd.
      const auto start = static_cast<std::size_t>(std::max(*i, 1) - 1);
      // This check must come before substr, which throws when the start lies beyond the end. A
      // length that reaches past the end is simply cut there.
      if (start >= s.size() || *n <= 0) return {EvalStatus::kOk, std::string()};
      return {EvalStatus::kOk, s.substr(start, static_cast<std::size_t>(*n))};
    }
    case Func::kStrToDate:
    case Func::kStrToTime: {
      EvalResult text = arg(0);
      if (!text.ok()) return text;
      const std::string s = ValueToText(text.value);
      const auto day = func == Func::kStrToDate ? ParseDate(s) : ParseTime(s);
      if (!day) return fail(EvalStatus::kConversionError);
      // The result is a real number of days, so dates and times can be added:
      // STRTODATE('2000-01-01')+STRTOTIME('12:00') is 36526.5.
      return {EvalStatus::kOk, *day};
    }
    default:
      return {EvalStatus::kOk, Value{}};
  }
}

}  // namespace rct::protocol
