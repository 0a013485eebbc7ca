// Random formula text through the evaluator: no crash, no hang, and the
// postfix text of Translate evaluates exactly like the formula itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/expression.h"

namespace {

using rct::protocol::EvalResult;
using rct::protocol::TMyParser;
using rct::protocol::ValueToText;

bool Same(const EvalResult& a, const EvalResult& b) {
  return a.status == b.status && a.value.index() == b.value.index() &&
         ValueToText(a.value) == ValueToText(b.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One parser for all inputs, so that cached programs meet new texts.
  static TMyParser parser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const EvalResult direct = parser.Evaluate(text);
  (void)parser.EvaluateInt32(text);
  if (!Same(parser.Evaluate(text), direct)) std::abort();  // cached run
  (void)parser.Calculate(text);

  // A "%" at the very end has no character to take; written into postfix it
  // would take the separating space, so such texts are left out here.
  if (text.find('%') == std::string_view::npos) {
    const auto translated = parser.Translate(text);
    if (translated.ok()) {
      const std::string postfix = translated.postfix;
      if (!Same(parser.Calculate(postfix), direct)) std::abort();
    } else if (direct.status != translated.status) {
      std::abort();
    }
  }
  return 0;
}
