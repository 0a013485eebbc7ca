// rctools-cli mydb import <file-or-folder> [--type T] [--brand B] [--yes]
//
// Reads every .ir, own-format, Pronto, lircd.conf, CSV code list, kernel
// keymap and Girr file of a file or folder (with its sub-folders), prints what would become an
// own-database entry and what is skipped and why, then, after a yes (or with --yes), appends the
// entries to data/MyDatabase.dat in one write. Interrupting it before that write changes nothing.
// The scan reads without the single-instance guard; the write holds it, so an import next to
// another writer (the window, a slot verb, a second import) never loses the other's entries: Commit
// reads the database again under the guard and appends to what it finds.

#include <iomanip>
#include <istream>
#include <ostream>
#include <string>

#include "app/app_paths.h"
#include "cli.h"
#include "context/app_context.h"
#include "editor/importer.h"
#include "writer_guard.h"

namespace rct::cli {
namespace {

constexpr char kImportUsage[] =
    "usage: rctools-cli mydb import <file-or-folder> [--type T] [--brand B] [--yes]\n";

// A path as the user sees it: below the folder imported when it is one.
std::string Shown(const std::filesystem::path& file, const std::filesystem::path& top) {
  const std::filesystem::path relative = file.lexically_relative(top);
  return relative.empty() || *relative.begin() == ".." ? file.string() : relative.string();
}

}  // namespace

int RunMyDbImport(const Args& argsIn, Io& io) {
  Args args = argsIn;
  editor::ImportDefaults defaults;
  TakeOption(args, "--type", defaults.deviceType);
  TakeOption(args, "--brand", defaults.brand);
  const bool yes = HasFlag(args, "--yes");
  if (args.size() != 2 || args[0] != "import") {
    io.err << kImportUsage;
    return 2;
  }
  const std::filesystem::path source = args[1];
  std::error_code error;
  std::filesystem::path top = std::filesystem::absolute(source, error);
  if (!std::filesystem::is_directory(top, error)) top = top.parent_path();

  context::AppContext context(app::AppPaths::FromEnvironment());
  editor::IrImporter importer(context);
  if (!importer.TemplateLoaded()) {
    io.err << "the data folder lacks the protocol library or the key layout template; "
              "nothing can be imported\n";
    return 1;
  }
  const auto progress = [&io](const editor::ImportProgress& p) {
    if (p.total >= 200 && (p.done % 200 == 0 || p.done == p.total)) {
      io.err << "read " << p.done << " of " << p.total << " files\n";
    }
  };
  const editor::ImportScan scan = importer.Scan(source, defaults, progress);
  switch (scan.status) {
    case editor::ImportScanStatus::kNotFound:
      io.err << scan.problem << "\n";
      return 1;
    case editor::ImportScanStatus::kDamagedDatabase:
      io.err << importer.Database().string() << ": damaged (" << scan.problem
             << "); nothing is imported\n";
      return 1;
    case editor::ImportScanStatus::kCancelled:
    case editor::ImportScanStatus::kScanned:
      break;
  }

  for (const editor::ImportCandidate& c : scan.candidates) {
    io.out << "import " << Shown(c.file, top) << ": type \"" << c.deviceType << "\", brand \""
           << c.brand << "\", model \"" << c.model << "\", " << c.codedKeys << " keys";
    if (c.unidentifiedKeys > 0)
      io.out << " (" << c.unidentifiedKeys << " raw signals not identified, left out)";
    io.out << "\n";
    for (const std::string& note : c.notes) io.out << "    left out: " << note << "\n";
  }
  for (const editor::ImportSkip& s : scan.skipped)
    io.out << "skip   " << Shown(s.file, top) << ": " << s.reason << "\n";
  io.out << scan.candidates.size() << " to import, " << scan.skipped.size() << " skipped";
  if (scan.otherFiles > 0) io.out << ", " << scan.otherFiles << " other files passed over";
  io.out << "\n";
  if (scan.candidates.empty()) return scan.skipped.empty() ? 0 : 1;

  if (!yes) {
    io.out << "Add " << scan.candidates.size() << " remotes to " << importer.Database().string()
           << "? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(io.in, answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
      io.out << "nothing imported\n";
      return 1;
    }
  }
  const auto guard = TakeWriterGuard(context.Paths(), io);
  if (!guard) return 1;
  const editor::ImportCommit commit = importer.Commit(scan.candidates);
  if (commit.status != editor::ImportCommitStatus::kSaved) {
    io.err << commit.Message(importer.Database()) << "\n";
    return 1;
  }
  for (const editor::ImportSkip& s : commit.skipped)
    io.out << "skip   " << Shown(s.file, top) << ": " << s.reason << "\n";
  for (const auto& added : commit.added)
    io.out << "added  " << Shown(added.file, top) << " as entry " << added.id << "\n";
  io.out << commit.added.size() << " remotes added to " << importer.Database().string() << "\n";
  return 0;
}

}  // namespace rct::cli
