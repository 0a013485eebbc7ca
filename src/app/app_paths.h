#pragma once
// The application folder and the relative paths the program uses inside it.
//
// Paths are written as the program has always written them, with backslashes
// and in a letter case that does not always match the files ("data\remote.db"
// beside "Data\Language.sil"). Resolve maps them onto a case-sensitive file
// system: each component picks the existing entry of that name (the exact
// spelling first, otherwise one that differs only in ASCII letter case); a
// component that does not exist keeps the spelling it was given, so that new
// files are created as named.

#include <filesystem>
#include <string_view>

namespace rct::app {

class AppPaths {
 public:
  // `folder` is used as given (made absolute); no trailing separator is kept.
  explicit AppPaths(std::filesystem::path folder);

  // The folder of the running executable, or $RCTOOLS_HOME when that is set
  // and not empty (tests and demos work in a copy of the folder that way).
  static AppPaths FromEnvironment();

  const std::filesystem::path& Folder() const { return folder_; }

  // `relative` split at backslashes (forward slashes are accepted too) and
  // matched component by component below Folder(). Empty and "." components
  // are skipped.
  std::filesystem::path Resolve(std::string_view relative) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace rct::app
