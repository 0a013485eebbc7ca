#pragma once
// The update server's message for the user, as the messages window shows it.
//
// Local files, written by the automatic update check:
//   data\message_<language>.txt   in the current language (1-based, decimal)
//   data\message.txt              in any language
//
// A message file is UTF-16 text (little-endian) when it starts with FF FE,
// otherwise 8-bit text in the code page of the settings. Texts are returned
// as UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/app_paths.h"

namespace rct::online {

// The built-in welcome text, shown when no message is available (five lines).
extern const std::string_view kWelcomeText;

std::string LanguageMessageName(int language);  // "message_" + language + ".txt"
inline constexpr std::string_view kAnyLanguageMessageName = "message.txt";

// A message file's text: empty for fewer than 4 bytes; after FF FE the
// (size - 2) / 2 UTF-16 code units that follow (an unpaired surrogate becomes
// U+FFFD); otherwise the bytes converted from `codePage`.
std::string ReadMessageFile(std::span<const std::uint8_t> bytes, std::string_view codePage);

// What the messages window shows: the language's message file; else
// "message.txt" as 8-bit text; and when that leaves nothing but blanks, the
// welcome text.
std::string MessageWindowText(const app::AppPaths& paths, int language);

}  // namespace rct::online
