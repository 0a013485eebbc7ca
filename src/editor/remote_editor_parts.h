#pragma once
// What the remote_editor*.cpp files share: the editor's notices and a few
// texts and message numbers. Not for use outside the editor's own files.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "device/current_remote.h"
#include "editor/catalogue_browser.h"
#include "editor/editor_types.h"

namespace rct::editor::parts {

inline constexpr std::size_t kRowNameChars = 24;
inline constexpr int kFileFormatError = 236;
inline constexpr std::string_view kInfoCaption = "Info";
inline constexpr std::string_view kProgressCaption = "Infomation";
inline constexpr std::string_view kLearnedBrand = "Learned";
inline constexpr std::string_view kLoadFileBrand = "LoadFile";
// Title and hint messages.
inline constexpr int kHintChooseSlot = 0;
inline constexpr int kHintReading = 1;
inline constexpr int kHintProgramming = 2;
inline constexpr int kTitleReading = 3;
inline constexpr int kTitleProgramming = 4;
inline constexpr int kHintCodeField = 51;
inline constexpr int kHintBrandList = 52;  // 52 to 56 in the order of PanelPart

inline Notice Info(int message, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kInformation;
  n.message = message;
  n.argument = std::move(argument);
  return n;
}

inline Notice Error(int message) {
  Notice n;
  n.kind = NoticeKind::kError;
  n.message = message;
  return n;
}

inline Notice ErrorText(std::string text) {
  Notice n;
  n.kind = NoticeKind::kError;
  n.text = std::move(text);
  return n;
}

inline Notice Question(int message, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kQuestion;
  n.message = message;
  n.argument = std::move(argument);
  n.captionMessage = msg::kQuestionCaption;
  return n;
}

inline Notice OverProgress(int message) {
  Notice n;
  n.kind = NoticeKind::kInformation;
  n.message = message;
  n.caption = std::string(kProgressCaption);
  n.overProgressWindow = true;
  return n;
}

// A question of the editor's own wording (see editor_types.h, namespace text).
inline Notice Question(std::string textKey, std::string englishText, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kQuestion;
  n.textKey = std::move(textKey);
  n.text = std::move(englishText);
  n.argument = std::move(argument);
  n.captionMessage = msg::kQuestionCaption;
  return n;
}

inline ActionResult Asking(Notice question) {
  ActionResult r;
  r.question = std::move(question);
  return r;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
}

inline bool HasIrExtension(const std::filesystem::path& file) {
  return EqualsNoCase(file.extension().string(), ".ir");
}

// The key-grid text of a key's code: protocol name and parameter values.
inline std::string ProtocolText(const device::TSrcKeyInfoItem& key) {
  if (!key.IsCoded()) return {};
  std::string text = key.protocolName.Str();
  for (std::size_t p = 0; p < key.paramCount && p < key.params.size(); ++p)
    text += " " + std::to_string(key.params[p]);
  return text;
}

}  // namespace rct::editor::parts
