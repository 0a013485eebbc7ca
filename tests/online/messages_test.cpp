// The messages reader and what the messages window shows.

#include "online/messages.h"

#include <gtest/gtest.h>

#include "online_fixture.h"

namespace rct::online {
namespace {

using rct::test::WriteFile;

// Passes the text on as raw bytes with CP1252 as the code page for files without a mark. The
// length travels along, so zero bytes inside the text survive.
std::string Read(std::string_view bytes) {
  return ReadMessageFile(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "CP1252");
}

// The s suffix is needed because most of these texts contain zero bytes, at which a plain literal
// would end. For the surrogate pair, 3D D8 00 DE is D83D DE00 in little-endian order, which gives
// U+1F600 and so the four UTF-8 bytes F0 9F 98 80.
TEST(ReadMessageFile, Utf16WithItsMarkElseEightBitText) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xFF\xFEH\0i\0"s, "Hi"},
      {"\xFF\xFEH\0i\0!"s, "Hi"},                         // an odd last byte is no character
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"\xFF\xFE\x00\xD8x\0"s, "\xEF\xBF\xBDx"},          // a lone surrogate
      {"Caf\xE9 ok"s, "Caf\xC3\xA9 ok"},                  // CP1252
      {"\xFF\xFEH"s, ""},                                 // fewer than 4 bytes
      {"abc"s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.bytes), c.text);
}

// A blank message in the reader's own language leads straight to the welcome text and not to
// message.txt, which is read only when the own file is missing.
TEST(MessageWindowText, OwnLanguageFirstThenAnyThenTheWelcome) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::optional<std::string> own;  // data/message_2.txt
    std::optional<std::string> any;  // data/message.txt
    std::string shown;
  } cases[] = {
      {"own language", "\xFF\xFEH\0i\0"s, "any", "Hi"},
      {"any language, always 8-bit", std::nullopt, "\xFF\xFEH\0i\0"s, "\xC3\xBF\xC3\xBEH\0i\0"s},
      {"blank own message", "\r\n  "s, "any", std::string(kWelcomeText)},
      {"blank any message", std::nullopt, " \r\n", std::string(kWelcomeText)},
      {"no message at all", std::nullopt, std::nullopt, std::string(kWelcomeText)},
  };
  for (const auto& c : cases) {
    test::AppHome home;
    if (c.own) WriteFile(home.Data("message_2.txt"), *c.own);
    if (c.any) WriteFile(home.Data("message.txt"), *c.any);
    // The 2 is the language number that selects message_2.txt.
    EXPECT_EQ(MessageWindowText(home.Paths(), 2), c.shown) << c.what;
  }
  EXPECT_EQ(std::count(kWelcomeText.begin(), kWelcomeText.end(), '\n'), 4);
}

}  // namespace
}  // namespace rct::online
