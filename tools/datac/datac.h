#pragma once
// rctools-data: a verb table. Each verb family lives in its own cmd_<family>.cpp
// and is listed once in main.cpp.

#include <iosfwd>
#include <string>
#include <string_view>

#include "common/verb_table.h"

namespace rct::datac {

struct Io {
  std::ostream& out;
  std::ostream& err;
};

using Args = tools::Args;
using Verb = tools::VerbOf<Io>;

// The text with its ASCII letters in lower case: names are matched without
// letter case (sources.cpp).
std::string LowerAscii(std::string_view text);

// Verb families (cmd_*.cpp).
int RunProtocols(const Args& args, Io& io);
int RunDumpLibrary(const Args& args, Io& io);
int RunBuild(const Args& args, Io& io);
int RunDump(const Args& args, Io& io);
int RunImportIr(const Args& args, Io& io);

}  // namespace rct::datac
