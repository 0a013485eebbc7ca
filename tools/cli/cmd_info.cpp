// rctools-cli info: runs the start-up loading sequence on the application
// folder and prints what it loaded, or the start-up error and exit code 1.

#include <ostream>

#include "app/app_paths.h"
#include "cli.h"
#include "context/app_context.h"

namespace rct::cli {

// Exits with 2 for any argument, 1 when start-up fails and 0 otherwise. The counts come from the
// same context that Start has just filled, so they describe this one loading run.
int RunInfo(const Args& args, Io& io) {
  if (!args.empty()) {
    io.err << "usage: rctools-cli info\n";
    return 2;
  }
  context::AppContext context(app::AppPaths::FromEnvironment());
  app::StartupOptions options;
  options.takeInstanceGuard = false;  // read-only: works beside a running program
  options.writeRegistryNote = false;
  const app::StartupResult started = context.Start(options);
  // Printed before the result is checked, so a failed start still shows which folder was tried.
  io.out << "application folder: " << context.Paths().Folder().string() << "\n";
  if (!started.ok) {
    io.err << started.caption << ": " << started.text << "\n";
    return 1;
  }
  const auto& tables = context.Catalogue();
  auto& language = context.Language();
  io.out << "protocols:         " << context.Library().size() << "\n"
         << "code numbers:      " << context.CodeList().size() << "\n"
         << "device types:      " << tables.deviceTypes.size() << "\n"
         << "brands:            " << tables.brands.size() << "\n"
         << "models:            " << tables.models.size() << "\n"
         << "code lists:        " << tables.codeListNames.size() << "\n"
         << "cross-references:  " << tables.crossRefs.size() << "\n"
         << "languages:         " << language.LanguageCount() << "\n"
         << "current language:  " << started.currentLanguage;
  const auto names = language.LanguageNamesUtf8();
  // currentLanguage counts from 1 and the names from 0: language 2 takes names[1]. Testing for at
  // least 1 first keeps 0 or a negative number from becoming a huge index after the cast. A number
  // beyond the list, such as 4 with three names, is printed without a name.
  if (started.currentLanguage >= 1 &&
      static_cast<std::size_t>(started.currentLanguage) <= names.size()) {
    io.out << " (" << names[static_cast<std::size_t>(started.currentLanguage) - 1] << ")";
  }
  io.out << "\n";
  return 0;
}

}  // namespace rct::cli
