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
//
// Two layouts:
//
//   portable    one folder holds everything, as the build's app/ folder
//               does: executables, data\, Help\, config.ini and the user's
//               files. The folder of the executable when it holds the data
//               set and can be written, or $RCTOOLS_HOME.
//   installed   the executables in <prefix>/bin, the factory files read-only
//               in <prefix>/share/rctools (data\, help\), and the user's
//               writable files in $XDG_DATA_HOME/rctools (default
//               ~/.local/share/rctools) with config.ini in
//               $XDG_CONFIG_HOME/rctools (default ~/.config/rctools). Taken
//               when the executable sits in that layout, or when its folder
//               cannot be written.
//
// In the installed layout Resolve reads through both: a file the user's
// folder holds (a downloaded update, the own database) wins over the factory
// file of the same name; a folder is the factory's where it has one (the key
// layout templates are listed from there); anything that exists in neither
// belongs to the user's folder. Writable always names the user's folder, so
// a file that so far only the factory has is written beside it, never over
// it. "config.ini" (at the top, any letter case) is the config folder's.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace rct::app {

class AppPaths {
 public:
  // A portable folder. `folder` is used as given (made absolute); no
  // trailing separator is kept.
  explicit AppPaths(std::filesystem::path folder);

  // The installed layout: factory files in `factory`, the user's files in
  // `userData`, config.ini in `config`. Creates nothing.
  static AppPaths Installed(std::filesystem::path factory, std::filesystem::path userData,
                            std::filesystem::path config);

  // $RCTOOLS_HOME when that is set and not empty (tests and demos work in a
  // copy of the folder that way), else ForExecutable of the running
  // program's folder.
  static AppPaths FromEnvironment();
  // The layout for an executable in `executableFolder` (see above). For the
  // installed layout the user's data folder (with its data\ folder) and the
  // config folder are created when missing.
  static AppPaths ForExecutable(const std::filesystem::path& executableFolder);

  bool Portable() const { return portable_; }
  // Where the program writes: the portable folder, or the user's data folder.
  const std::filesystem::path& Folder() const { return folder_; }
  // The factory files: Folder() for a portable folder.
  const std::filesystem::path& FactoryFolder() const { return factory_; }
  // The folder of config.ini: Folder() for a portable folder.
  const std::filesystem::path& ConfigFolder() const { return config_; }

  // The file or folder to read: `relative` split at backslashes (forward
  // slashes are accepted too) and matched component by component. Empty and
  // "." components are skipped.
  std::filesystem::path Resolve(std::string_view relative) const;
  // The file to write: the same below Folder() (ConfigFolder() for
  // config.ini) only.
  std::filesystem::path Writable(std::string_view relative) const;

  // Why the program cannot keep its files: the folder (or data folder, or
  // config folder) that could not be created or cannot be written, with the
  // cause ("/home/u/.local/share/rctools: Permission denied"); empty when
  // all of them can be written.
  std::string WriteProblem() const;

 private:
  AppPaths() = default;

  std::filesystem::path folder_;
  std::filesystem::path factory_;
  std::filesystem::path config_;
  bool portable_ = true;
  // The first failure to create the user's folders (installed layout).
  std::filesystem::path failedFolder_;
  std::error_code folderError_;
};

}  // namespace rct::app
