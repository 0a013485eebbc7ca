#pragma once
// Conversion between the 8-bit code page of the data and language files
// ("ANSI" text: CP1252 for Western languages, CP936/GBK for Chinese) and the
// UTF-8 that the windows and the terminal use.
//
// The core keeps file text as the bytes it read; conversion happens only at the
// edge, for display or when text typed by the user is stored. The code page
// comes from the `[Config] codepage` setting (Settings::CodePage()).

#include <iconv.h>

#include <string>
#include <string_view>

namespace rct::app::text {

// One code page's converters, for converting many texts in a row. Not for
// use by several threads at once (iconv keeps state per converter).
// An unknown code page name falls back to CP1252 (see CodePage()).
class AnsiCodec {
 public:
  explicit AnsiCodec(std::string_view codePage);
  ~AnsiCodec();
  AnsiCodec(const AnsiCodec&) = delete;
  AnsiCodec& operator=(const AnsiCodec&) = delete;

  // The code page in use: the one asked for, or CP1252 when it is unknown.
  const std::string& CodePage() const { return codePage_; }

  // Bytes that do not form a character of the code page become U+FFFD.
  std::string FromAnsi(std::string_view bytes) const;
  // Characters the code page lacks, and bytes that are not UTF-8, become '?'.
  std::string ToAnsi(std::string_view utf8) const;

 private:
  std::string codePage_;
  iconv_t toUtf8_ = reinterpret_cast<iconv_t>(-1);
  iconv_t fromUtf8_ = reinterpret_cast<iconv_t>(-1);
};

std::string FromAnsi(std::string_view bytes, std::string_view codePage = "CP1252");
std::string ToAnsi(std::string_view utf8, std::string_view codePage = "CP1252");

// Appends code point `c` as UTF-8; a surrogate or a value beyond U+10FFFF
// becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace rct::app::text
