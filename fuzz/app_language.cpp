// Random language files: the input is split at its first NUL byte into the
// language list ("Data\Language.sil") and the message file ("data\Language.ini").
// Both are read in memory and, once per input, through the files of a scratch
// application folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "app/language.h"

namespace {

using rct::app::WindowEntryKind;

const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rct-fuzz-lang-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::create_directory(std::filesystem::path(pattern) / "data");
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void Put(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const std::string_view list = bytes.substr(0, split);
  const std::string_view messages =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

  // The readers over the parsed files, with several languages and windows.
  const rct::app::IniFile listFile = rct::app::IniFile::Parse(list);
  const rct::app::IniFile messageFile = rct::app::IniFile::Parse(messages);
  const auto names = rct::app::LanguageNamesOf(listFile);
  for (const std::string& name : names) {
    if (name.empty()) std::abort();
  }
  for (int language : {1, 2, 3}) {
    for (int n : {0, 7, 14, 58, 1000, -1}) (void)rct::app::MessageTextOf(messageFile, language, n);
  }
  for (int index : {0, 1}) {
    for (std::string_view window : {"frmCat", "FrmConfigure", "x"}) {
      for (const rct::app::WindowEntry& entry :
           rct::app::WindowEntriesOf(listFile, index, window)) {
        if (entry.value.empty()) std::abort();
        const bool isComponent = entry.kind == WindowEntryKind::kComponentProperty;
        if (isComponent == entry.component.empty()) std::abort();
        (void)rct::app::SplitItemList(entry.value);
      }
    }
  }

  // The message file as a data update would check it, against the list
  // read as an installed message file: a reason or nothing, never more.
  const auto messageBytes =
      std::span(reinterpret_cast<const std::uint8_t*>(messages.data()), messages.size());
  (void)rct::app::MessageFileShortfall(messageBytes);
  (void)rct::app::MessageFileShortfall(messageBytes, &listFile);

  // The same through the files of an application folder, once.
  const std::filesystem::path& folder = ScratchFolder();
  Put(folder / "data" / "Language.sil", list);
  Put(folder / "data" / "Language.ini", messages);
  rct::app::LanguageTables tables{rct::app::AppPaths(folder)};
  if (tables.LanguageCount() != static_cast<int>(names.size())) std::abort();
  tables.SetCurrentLanguage(2);
  if (tables.MessageText(14) != rct::app::MessageTextOf(messageFile, 2, 14)) std::abort();
  if (tables.WindowSection(0, "frmCat") != rct::app::WindowEntriesOf(listFile, 0, "frmCat")) {
    std::abort();
  }
  return 0;
}
