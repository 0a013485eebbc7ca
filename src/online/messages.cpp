/*
 * Chooses the text of the messages window and turns it into UTF-8. The file for the current
 * language is tried first, then the one for any language, and a blank outcome gives way to the
 * built-in welcome text. The code page is read from the settings on each call.
 */
#include "online/messages.h"

#include <algorithm>
#include <optional>

#include "app/atomic_file.h"
#include "app/settings.h"
#include "app/text_codec.h"

namespace rct::online {
namespace {

constexpr std::size_t kMinMessageFileBytes = 4;
constexpr char32_t kReplacement = 0xFFFD;

// An odd last byte is dropped by the division.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(units);
  auto unit = [&bytes](std::size_t i) {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra increment then skips the low half.
        app::text::AppendUtf8(
            out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate that gets here has no partner.
    app::text::AppendUtf8(out,
                          (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<char32_t>(u));
  }
  return out;
}

// The cast keeps UTF-8 bytes from 0x80 up from counting as blanks where char is signed. Empty text
// is blank as well.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::optional<std::string> ReadIfPresent(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return app::ReadFileBytes(file, error);
}

}  // namespace

const std::string_view kWelcomeText =
    "Thank to buy our products,our team will spend our excellent services on keeping the "
    "leading of our database as well as the development of new and competitive products. \n"
    "\n"
    "Welcome Contact us for every doubt pr problem \n"
    "\n"
    "Thanks";

std::string LanguageMessageName(int language) {
  return "message_" + std::to_string(language) + ".txt";
}

std::string ReadMessageFile(std::span<const std::uint8_t> bytes, std::string_view codePage) {
  if (bytes.size() < kMinMessageFileBytes) return {};
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Utf16LeToUtf8(bytes.subspan(2));
  return app::text::FromAnsi(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), codePage);
}

std::string MessageWindowText(const app::AppPaths& paths, int language) {
  const std::string codePage = app::Settings(paths).CodePage();
  std::string text;
  // A language file that was read settles the choice: if it is blank, the welcome text follows and
  // "message.txt" is not consulted.
  if (const auto own = ReadIfPresent(paths.Resolve("data\\" + LanguageMessageName(language)))) {
    text = ReadMessageFile(
        std::span(reinterpret_cast<const std::uint8_t*>(own->data()), own->size()), codePage);
  } else if (const auto any =
                 ReadIfPresent(paths.Resolve("data\\" + std::string(kAnyLanguageMessageName)))) {
    text = app::text::FromAnsi(*any, codePage);
  }
  if (IsBlank(text)) return std::string(kWelcomeText);
  return text;
}

}  // namespace rct::online
