#pragma once
// rctools-data: a verb table. Each verb family lives in its own cmd_<family>.cpp
// and is listed once in main.cpp.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace rct::datac {

struct Io {
  std::ostream& out;
  std::ostream& err;
};

using Args = std::vector<std::string>;

// A verb returns the process exit code: 0 success, 1 failure, 2 usage error.
using VerbFn = int (*)(const Args& args, Io& io);

struct Verb {
  std::string_view name;
  std::string_view usage;  // one line, shown by "help"
  VerbFn run;
};

// Verb families (cmd_*.cpp).
int RunProtocols(const Args& args, Io& io);
int RunDumpLibrary(const Args& args, Io& io);
int RunBuild(const Args& args, Io& io);
int RunDump(const Args& args, Io& io);
int RunImportIr(const Args& args, Io& io);

}  // namespace rct::datac
