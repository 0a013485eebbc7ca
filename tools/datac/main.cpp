// rctools-data: the data compiler. It turns the readable sources under data/
// into the binary data files of the application folder, and writes binary
// files back as readable sources.

#include <array>
#include <exception>
#include <iostream>
#include <string>

#include "datac.h"

namespace rct::datac {
namespace {

// Picks a verb by the first command line word and hands it the remaining words and both output
// streams. Help and dispatch read the same table, so a new entry shows up in both. The verb's
// return value becomes the exit code.
int RunHelp(const Args& args, Io& io);

constexpr std::array kVerbs = {
    Verb{"protocols",
         "protocols <folder> <sys02.lib>        compile protocol definitions into a library",
         RunProtocols},
    Verb{"dump-library",
         "dump-library <sys02.lib> <folder>     write a library back as definitions",
         RunDumpLibrary},
    Verb{"build", "build <data-folder> <out-folder>      compile every source into the data files",
         RunBuild},
    Verb{"dump", "dump <file>                           print a compiled data file readably",
         RunDump},
    Verb{"import-ir",
         "import-ir [options] <data-folder> <file.ir...>  add .ir signal files to the catalogue "
         "sources",
         RunImportIr},
    Verb{"help", "help                                  this list", RunHelp},
};

// Walks the table that itself holds this function's address, hence the declaration ahead of the
// table.
int RunHelp(const Args&, Io& io) {
  io.out << "usage: rctools-data <verb> [arguments]\n\n";
  for (const auto& verb : kVerbs) io.out << "  " << verb.usage << "\n";
  return 0;
}

}  // namespace
}  // namespace rct::datac

int main(int argc, char** argv) {
  using namespace rct::datac;
  Io io{std::cout, std::cerr};
  if (argc < 2) {
    // A call without a verb prints the same list as "help" but exits with 2 instead of 0.
    RunHelp({}, io);
    return 2;
  }
  const std::string verb = argv[1];
  // Skips program name and verb: "dump x.lib" has argc 3 and leaves one argument. With argc 2 both
  // pointers are equal and args is empty.
  const Args args(argv + 2, argv + argc);
  for (const auto& v : kVerbs) {
    if (v.name == verb) {
      try {
        return v.run(args, io);
      } catch (const std::exception& e) {
        io.err << "rctools-data: " << e.what() << "\n";
        return 1;
      }
    }
  }
  io.err << "rctools-data: unknown verb '" << verb << "' (try: rctools-data help)\n";
  return 2;
}
