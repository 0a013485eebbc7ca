// rctools-cli: the command-line companion of rctools. It drives the same core
// as the desktop program, against the real remote or the simulated one.

#include <unistd.h>

#include <array>
#include <iostream>
#include <string>

#include "cli.h"

namespace rct::cli {
namespace {

// Declared ahead because the table refers to RunHelp and RunHelp walks the table.
int RunHelp(const Args& args, Io& io);

// The one list of verbs: main compares the typed word with the name, exactly and with case, and
// RunHelp prints the usage texts in this order. The array size is deduced, so a new verb needs
// only a new entry.
constexpr std::array kVerbs = {
    Verb{"info", "info                  load the data files and print what they hold", RunInfo},
    Verb{"device", "device status|write|read|learn   talk to the remote", RunDevice},
    Verb{"render", "render <PIDnnnn> <param>... [--reps n] [--pronto]   synthesise a signal",
         RunRender},
    Verb{"identify",
         "identify [--carrier Hz] [--tolerances f,l,m,g] [--explain] [--json] [signal]...",
         RunIdentify},
    Verb{"learn", "learn [--carrier Hz] [--json] [signal]   run the learning cascade", RunLearn},
    Verb{"update", "update check|run      ask the update server for new data, or install it",
         RunUpdate},
    Verb{"messages", "messages              the update server's message for the user", RunMessages},
    Verb{"upload", "upload <ir-file> | --slot <slot>   send a learned remote to the update server",
         RunUpload},
    Verb{"mydb", "mydb list|show <id>|delete <id>|import <file-or-folder>   the own database",
         RunMyDb},
    Verb{"history", "history list|show <k>|restore <k>   the programming history", RunHistory},
    Verb{"catalogue",
         "catalogue types|brands|models|xref ...   find a code number in the catalogue",
         RunCatalogue},
    Verb{"protocols",
         "protocols [--json]    the protocols of the library and what the remote stores",
         RunProtocols},
    Verb{"irfile",
         "irfile show <file> | convert <in> <out>   IR text, Pronto and .ir files through a slot",
         RunIrFile},
    Verb{"slots",
         "slots show|set|identify|learn|move-up|move-down|delete|name|save-ir|open-ir|mydb-add ... "
         "  edit the remote's slots",
         RunSlots},
    Verb{"program", "program               build the slots' image and write it into the remote",
         RunProgram},
    Verb{"image", "image build|dump|decode ...   build, inspect and read back programming images",
         RunImage},
    Verb{"help", "help                  this list", RunHelp},
};

int RunHelp(const Args&, Io& io) {
  io.out << "usage: rctools-cli <verb> [arguments]\n\n";
  for (const auto& verb : kVerbs) io.out << "  " << verb.usage << "\n";
  io.out << "\nidentify --batch and learn --batch read JSON lines and answer each with one JSON\n"
            "line; they exit 0 when every line was identified, 1 when some signal was not\n"
            "(as grep does when nothing is found), 3 when some line was malformed.\n"
            "Progress is drawn as a bar when standard error is a terminal, otherwise one line\n"
            "per stage.\n";
  io.out << "\nThe application folder is the folder of this program; RCTOOLS_HOME overrides it.\n"
            "Installed under <prefix>/bin, the program reads <prefix>/share/rctools and keeps the\n"
            "user's files in $XDG_DATA_HOME/rctools and config.ini in $XDG_CONFIG_HOME/rctools.\n";
  return 0;
}

}  // namespace

// Removes the first match only, so a flag given twice leaves one behind for the caller's argument
// check. The return right after erase matters, since erase invalidates the iterator.
bool HasFlag(Args& args, std::string_view flag) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == flag) {
      args.erase(it);
      return true;
    }
  }
  return false;
}

// Understands "--to csv" and "--to=csv". From {"convert", "a", "b", "--to", "csv"} it sets value
// to "csv" and leaves the first three words. Only the first match is taken, so callers loop for
// repeatable options. When nothing matches, value is untouched and keeps the caller's default.
bool TakeOption(Args& args, std::string_view name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  for (auto it = args.begin(); it != args.end(); ++it) {
    // The name as the last word has no value to take, so it stays in args, where the caller can
    // notice it. The following word is taken as it is, even if it starts with dashes.
    if (*it == name && it + 1 != args.end()) {
      value = *(it + 1);
      args.erase(it, it + 2);
      return true;
    }
    // Searching backwards from position 0 tests only the start of the word. "--to=" matches with
    // an empty value.
    if (it->rfind(prefix, 0) == 0) {
      value = it->substr(prefix.size());
      args.erase(it);
      return true;
    }
  }
  return false;
}

// Comparing addresses makes sure that io.err is the real standard error; another stream gets no
// bar even while the program runs in a terminal.
bool DrawsProgressBars(const Io& io) {
  return &io.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

}  // namespace rct::cli

int main(int argc, char** argv) {
  using namespace rct::cli;
  Io io{std::cin, std::cout, std::cerr};
  // A missing verb prints the same list as "help" but returns 2, so scripts can tell it from a
  // request for help, which returns 0.
  if (argc < 2) {
    Args none;
    RunHelp(none, io);
    return 2;
  }
  const std::string verb = argv[1];
  // Relies on the argc check above: with argc == 2 both ends are equal and the list is empty.
  Args args(argv + 2, argv + argc);
  for (const auto& v : kVerbs) {
    if (v.name == verb) {
      // Exceptions from a verb, such as file system errors, end here as a message and exit code 1.
      // Only types derived from std::exception are caught.
      try {
        return v.run(args, io);
      } catch (const std::exception& e) {
        io.err << "rctools-cli: " << e.what() << "\n";
        return 1;
      }
    }
  }
  io.err << "rctools-cli: unknown verb '" << verb << "' (try: rctools-cli help)\n";
  return 2;
}
