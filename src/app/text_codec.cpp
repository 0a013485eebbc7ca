#include "app/text_codec.h"

#include <algorithm>
#include <cerrno>

namespace rct::app::text {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kFallbackCodePage = "CP1252";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// Length of the UTF-8 sequence that starts at `text`, or 1 for a byte that
// cannot start or complete one (so that it is skipped on its own).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Runs `converter` over `input`. At a byte sequence it cannot convert it
// appends `replacement` and skips `skip(rest)` bytes.
template <typename Skip>
std::string Convert(iconv_t converter, std::string_view input, std::string_view replacement,
                    Skip skip) {
  std::string output;
  if (converter == kNoConverter) {
    // No converter at all (the system lacks even CP1252): pass ASCII through.
    for (char c : input) {
      output += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : replacement;
    }
    return output;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  char buffer[1024];
  char* in = const_cast<char*>(input.data());  // iconv's interface is not const-correct
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ (not convertible) or EINVAL (cut off at the end): replace and go on.
    output += replacement;
    const std::size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
    in += skipped;
    inLeft -= skipped;
  }
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(converter, nullptr, nullptr, &out, &outLeft);  // flush any final shift sequence
  output.append(buffer, static_cast<std::size_t>(out - buffer));
  return output;
}

}  // namespace

AnsiCodec::AnsiCodec(std::string_view codePage) : codePage_(codePage) {
  if (!codePage_.empty()) {
    toUtf8_ = iconv_open("UTF-8", codePage_.c_str());
    fromUtf8_ = iconv_open(codePage_.c_str(), "UTF-8");
  }
  if (toUtf8_ == kNoConverter || fromUtf8_ == kNoConverter) {
    if (toUtf8_ != kNoConverter) iconv_close(toUtf8_);
    if (fromUtf8_ != kNoConverter) iconv_close(fromUtf8_);
    codePage_ = kFallbackCodePage;
    toUtf8_ = iconv_open("UTF-8", codePage_.c_str());
    fromUtf8_ = iconv_open(codePage_.c_str(), "UTF-8");
  }
}

AnsiCodec::~AnsiCodec() {
  if (toUtf8_ != kNoConverter) iconv_close(toUtf8_);
  if (fromUtf8_ != kNoConverter) iconv_close(fromUtf8_);
}

std::string AnsiCodec::FromAnsi(std::string_view bytes) const {
  return Convert(toUtf8_, bytes, kReplacementUtf8, [](std::string_view) { return std::size_t{1}; });
}

std::string AnsiCodec::ToAnsi(std::string_view utf8) const {
  return Convert(fromUtf8_, utf8, "?", Utf8SequenceLength);
}

std::string FromAnsi(std::string_view bytes, std::string_view codePage) {
  return AnsiCodec(codePage).FromAnsi(bytes);
}

std::string ToAnsi(std::string_view utf8, std::string_view codePage) {
  return AnsiCodec(codePage).ToAnsi(utf8);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace rct::app::text
